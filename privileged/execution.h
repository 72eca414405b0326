#pragma once
// Supervised execution: the program runs without a shell, with a fixed
// environment, in its own process group, under a time limit, the caller's
// cancellation file and the owner's life, and the run ends in a result object.

#include <string>
#include <vector>

#include "common/json.h"
#include "privileged/intake.h"
#include "privileged/refusal.h"

namespace tarnwick {

// The child's environment, in this order; nothing is inherited.
const std::vector<std::string>& childEnvironment();

// The result object with its ten keys, or the spawn refusal.
Checked<Json> execute(const Run& run);

}  // namespace tarnwick
