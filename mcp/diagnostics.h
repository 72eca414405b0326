#pragma once
// Lines for people on standard error: "[tarnwick-mcp] " and the message,
// one write per line. Standard output carries only the protocol.

#include <unistd.h>

#include <string>
#include <string_view>

namespace tarnwick::mcp {

inline void diagnose(std::string_view message) {
  std::string line = "[tarnwick-mcp] " + std::string(message) + "\n";
  ssize_t written = write(STDERR_FILENO, line.data(), line.size());
  (void)written;  // nothing better to do when standard error is gone
}

}  // namespace tarnwick::mcp
