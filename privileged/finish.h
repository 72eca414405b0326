#pragma once
// The two ways every run ends: a result object or a refusal, written once to
// standard output, after the staging directory is gone.

#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"

namespace tarnwick {

// Staging directory that `finish` deletes; set as soon as it is created.
extern std::optional<std::string> stageCleanup;

// {"code": code, "ok": false}
Json refusalObject(std::string_view code);

// The bytes `finish` writes for a result: compact JSON, keys sorted.
std::optional<std::string> serializeResult(const Json& result);

// Deletes the staging directory, writes the result and exits with status 0.
[[noreturn]] void finish(const Json& result);
[[noreturn]] void refuse(std::string_view code);

}  // namespace tarnwick
