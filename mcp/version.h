#pragma once
// The project's version, as the companion's "info" and the package give it.

namespace tarnwick::mcp {

inline constexpr const char* kVersion = "0.1.0";

}  // namespace tarnwick::mcp
