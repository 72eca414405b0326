#pragma once
// The companion's diagnostic lines, for every layer and every thread: the
// request loop, the handlers, the backends and their own threads all write
// through here, and each line goes out whole, never mixed with another.

#include <string_view>

namespace tarnwick {

// Writes "[tarnwick-companion] " + message + "\n" on the diagnostic stream:
// standard error, or the descriptor set by setDiagnosticFd.
void log(std::string_view message);

// Writes the same line on the given descriptor.
void logTo(int fd, std::string_view message);

// Makes log write on fd; returns the descriptor it wrote on before.
int setDiagnosticFd(int fd);

}  // namespace tarnwick
