#pragma once
// Which program a request may run: resolved through every link, inside one
// of four system directories, on the allow-list, owned by root and not
// writable by group or others.

#include <string>
#include <string_view>

namespace tarnwick {

// "argv" element 0 made absolute against the working directory, with every
// symbolic link resolved; a path that does not resolve stays as given.
std::string resolveProgram(const std::string& argv0);

// The last path component.
std::string_view lastPathComponent(std::string_view path);

// Inside "/bin/", "/usr/bin/", "/sbin/" or "/usr/sbin/", and named in `supportedPrograms`.
bool isSupportedProgram(std::string_view program);

// Owned by user id 0 and neither group- nor other-writable.
bool isTrustedProgram(const std::string& program);

}  // namespace tarnwick
