#pragma once
// A "tools/call" result as it waits to be written.

#include <string>

#include "common/json.h"

namespace tarnwick::mcp {

// A "tools/call" result. An image's base64 travels beside the JSON and is
// put in its place only when the response is written, so that megabytes of
// text are not copied through a JSON tree.
struct CallResult {
  Json result;
  std::string imageData;
};

}  // namespace tarnwick::mcp
