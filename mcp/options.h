#pragma once
// The command line of tarnwick-mcp.

#include <string>
#include <vector>

#include "mcp/companion_child.h"

namespace tarnwick::mcp {

// What the command line asks for.
struct Options {
  enum class Action { Serve, Help, Version, Refuse } action = Action::Serve;
  CompanionCommand companion{"tarnwick-companion", {}};
  std::string error;  // why the command line was refused
};

Options parseOptions(const std::vector<std::string>& args);

extern const char* const kUsage;

}  // namespace tarnwick::mcp
