#pragma once
// The two questions the runner keeps asking about its surroundings: does a
// path exist, and is the owning process still there.

#include <cstdint>
#include <string>

namespace tarnwick {

// True for any existing object at the path, following symbolic links.
bool pathExists(const std::string& path);

// True while a process with this id exists (signal 0 succeeds).
bool ownerAlive(int32_t pid);

}  // namespace tarnwick
