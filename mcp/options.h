#pragma once
// The command line of tarnwick-mcp.

#include <string>
#include <vector>

#include "mcp/companion_child.h"

namespace tarnwick::mcp {

// What an agent may do through this server.
struct Safety {
  std::vector<std::string> deniedApps;  // pids and application ids to leave alone
  bool readOnly = false;                // only the tools that look are offered
  std::string auditPath;                // a JSON line per tool call appended here; "" for none
};

// What the command line asks for.
struct Options {
  enum class Action { Serve, Help, Version, Refuse } action = Action::Serve;
  CompanionCommand companion{"tarnwick-companion", {}};
  Safety safety;
  std::string error;  // why the command line was refused
};

Options parseOptions(const std::vector<std::string>& args);

extern const char* const kUsage;

}  // namespace tarnwick::mcp
