#pragma once
// Intake: the fixed order of checks from process start until a request is
// accepted.

#include <string>
#include <vector>

#include "common/json.h"
#include "privileged/refusal.h"
#include "privileged/request.h"

namespace tarnwick {

// An accepted request and what the later steps of the run work with.
struct Run {
  Request request;
  // "argv" element 0 with every link resolved.
  std::string program;
  // The argument vector as it will be executed; staging may replace one element.
  std::vector<std::string> effectiveArgv;
  std::vector<Json> inputFiles;
};

Checked<Run> intake(int argc, char** argv);

}  // namespace tarnwick
