// Fuzzes the pure part of the runner's intake: argument text, base64
// decoding, JSON parsing and the rules of each key. It stops before any
// check that touches the file system or other processes.
//
// The first byte picks the form: even, the rest is the argument as given;
// odd, the rest is request text that is base64-encoded first, so that
// mutations reach the JSON and key rules rather than dying in the decoder.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/base64.h"
#include "privileged/request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string argument = (data[0] & 1) ? tarnwick::base64Encode(rest) : std::string(rest);
  tarnwick::Checked<tarnwick::Request> request = tarnwick::readRequest(argument);
  if (const auto* accepted = std::get_if<tarnwick::Request>(&request)) {
    // What every accepted request promises to the later steps.
    if (accepted->argv.empty() || accepted->argv.size() > 64 || accepted->parentPid < 2 ||
        accepted->timeoutMs < 1000 || accepted->timeoutMs > 120000 || accepted->outputLimitBytes < 1024 ||
        accepted->outputLimitBytes > 32768 || !accepted->cwd.starts_with('/'))
      __builtin_trap();
  }
  return 0;
}
