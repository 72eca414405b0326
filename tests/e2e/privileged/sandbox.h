#pragma once
// A private mount namespace for running the privileged runner as root
// without touching the machine: the root shows the machine's directories,
// plus a fresh /private (tmp, var/folders, var/tmp) and a /usr/sbin that
// holds only root-owned copies of a stand-in program.

#include <string>
#include <vector>

namespace tarnwick {

// Enters the sandbox for this process and its children; the error text, or
// empty on success. The runner and the stand-in stay reachable at their
// paths even when the build lives under /tmp. Must run before any thread is started.
std::string enterSandbox(const std::string& runner, const std::string& standin,
                         const std::vector<std::string>& standinNames);

}  // namespace tarnwick
