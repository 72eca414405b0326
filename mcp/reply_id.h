#pragma once
// The id a companion reply line carries, read without parsing the rest of
// the line (a capture's reply holds megabytes of base64).

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnwick::mcp {

// The integer value of the line's top-level "id"; nothing when the line is
// not a JSON object with one before its first fault.
std::optional<int64_t> replyId(std::string_view line);

}  // namespace tarnwick::mcp
