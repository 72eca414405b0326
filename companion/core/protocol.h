#pragma once
// The wire protocol: reply lines on standard output and diagnostic lines on
// standard error, each written whole in one go.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/json.h"
#include "companion/platform/stream_write.h"

namespace tarnwick {

// The fixed line written when a reply cannot be serialised.
inline constexpr std::string_view kEncodingFallbackLine =
    "{\"ok\":false,\"error\":{\"code\":\"encode\",\"message\":\"serialization failed\"}}\n";

// The companion's output streams: replies and diagnostics.
class Wire {
 public:
  Wire(int stdoutFd, int stderrFd) : stdoutFd_(stdoutFd), stderrFd_(stderrFd) {}

  // One diagnostic line, "[tarnwick-companion] " + message, on this wire's
  // diagnostic stream (see diagnostics.h). Safe to call from any thread.
  void log(std::string_view message) const;

  // Serialises the object as one compact line, or writes the fallback line.
  void writeLine(const Json& object);
  void writeOK(int64_t id, const Json* result);
  // A success reply around a result already serialised as compact JSON.
  void writeOKText(int64_t id, std::string_view resultText);
  void writeErr(int64_t id, std::string_view code, std::string_view message);

 private:
  // Writes one whole line unless standard output has gone.
  void writeText(std::string_view line);
  // The reply buffer, holding "{"id":<id>".
  std::string& startReply(int64_t id);

  // Replies are built in one buffer, reused from reply to reply; only the
  // request thread writes replies.
  static constexpr size_t kKeptReplyCapacity = 64 * 1024;
  std::string reply_;

  int stdoutFd_;
  int stderrFd_;
  // Once the reader of standard output has gone, replies are dropped instead
  // of failing again on every request.
  std::atomic<bool> stdoutGone_{false};
};

}  // namespace tarnwick
