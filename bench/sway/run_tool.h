#pragma once
// Runs a desktop tool (grim, swaymsg) to its end as a child of the benchmark.

#include <optional>
#include <string>
#include <vector>

namespace tarnwick::bench {

// The tool's standard output when it exits with status 0, else nothing. A
// tool that cannot be started fails the run.
std::optional<std::string> runTool(const std::vector<std::string>& args);

}  // namespace tarnwick::bench
