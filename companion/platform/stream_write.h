#pragma once
// Writing whole byte strings to a descriptor, as the companion's streams do.

#include <string_view>

namespace tarnwick {

// Writes every byte, retrying interrupted and would-block writes. False when
// the stream is gone (closed pipe) or failed for good.
bool writeAll(int fd, std::string_view bytes);

}  // namespace tarnwick
