#pragma once
// The request the runner receives as its one argument, and the pure part of
// intake: base64 decoding, JSON parsing and the rules of each key. Nothing
// here touches the file system or other processes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "privileged/refusal.h"

namespace tarnwick {

inline constexpr size_t kMaxRequestBytes = 16384;

// A request whose keys passed their rules.
struct Request {
  std::vector<std::string> argv;
  std::string cwd;
  std::string cancelPath;
  int32_t parentPid = 0;
  std::string parentIdentity;
  int64_t timeoutMs = 0;
  int64_t outputLimitBytes = 0;
  // The "inputFiles" entries; empty when the key is absent or not an array of objects.
  std::vector<Json> inputFiles;
};

// Decodes, parses and validates the argument text, stopping before any
// check that needs the system.
Checked<Request> readRequest(std::string_view argument);

}  // namespace tarnwick
