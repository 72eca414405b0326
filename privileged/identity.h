#pragma once
// The identity check: a process id together with its start time, as
// "/bin/ps" prints it, names one process instance.

#include <cstdint>
#include <optional>
#include <string>

namespace tarnwick {

// The trimmed "lstart" of the process, or nothing when "/bin/ps" cannot be
// started or fails.
std::optional<std::string> processStartTime(int32_t pid);

}  // namespace tarnwick
