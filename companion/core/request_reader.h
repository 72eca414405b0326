#pragma once
// Reads the three fields of a request line straight from its text. Every
// request passes through here, so it checks the whole line as JSON without
// building it; only "params" is built as a value.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"

namespace tarnwick {

// What a well-formed request line carries.
struct RequestLine {
  int64_t id = 0;
  std::string method;
  std::optional<Json> params;  // set only when "params" is an object
};

// The request, or nothing when the line is a bad request line: not one JSON
// text (as parseJson reads it, depth limit included), not an object, an
// "id" that is not a number with an integral value fitting a signed 64-bit
// integer, or a "method" that is not a string. A key given twice counts by
// its last value, as when the object is built.
std::optional<RequestLine> readRequestLine(std::string_view line);

}  // namespace tarnwick
