#include "companion/core/protocol.h"

#include <charconv>

#include "companion/platform/diagnostics.h"

namespace tarnwick {

void Wire::log(std::string_view message) const { logTo(stderrFd_, message); }

void Wire::writeText(std::string_view line) {
  if (stdoutGone_.load(std::memory_order_relaxed)) return;
  if (!writeAll(stdoutFd_, line)) stdoutGone_.store(true, std::memory_order_relaxed);
}

void Wire::writeLine(const Json& object) {
  std::optional<std::string> text = dumpCompact(object);
  if (!text) return writeText(kEncodingFallbackLine);
  text->push_back('\n');
  writeText(*text);
}

// The replies are spliced as text around the serialised result rather than
// built as objects: copying a large result (a screenshot) into a reply object
// would cost as much as serialising it.
void Wire::writeOK(int64_t id, const Json* result) {
  if (!result) return writeText(startReply(id) += ",\"ok\":true}\n");
  std::optional<std::string> text = dumpCompact(*result);
  if (!text) return writeText(kEncodingFallbackLine);
  writeOKText(id, *text);
}

std::string& Wire::startReply(int64_t id) {
  // A buffer grown by one large reply (a screenshot) is not kept.
  if (reply_.capacity() > kKeptReplyCapacity) reply_ = std::string();
  reply_.assign("{\"id\":");
  // The longest id, -9223372036854775808, takes 20 characters. to_chars adds no terminator, so its
  // end pointer bounds the append.
  char digits[24];
  reply_.append(digits, std::to_chars(digits, digits + sizeof digits, id).ptr);
  return reply_;
}

void Wire::writeOKText(int64_t id, std::string_view resultText) {
  std::string& line = startReply(id);
  line += ",\"ok\":true,\"result\":";
  line += resultText;
  line += "}\n";
  writeText(line);
}

void Wire::writeErr(int64_t id, std::string_view code, std::string_view message) {
  std::string& line = startReply(id);
  line += ",\"ok\":false,\"error\":{\"code\":";
  // The line begun in reply_ is abandoned here; the next startReply overwrites it.
  if (!appendJsonString(line, code)) return writeText(kEncodingFallbackLine);
  line += ",\"message\":";
  if (!appendJsonString(line, message)) return writeText(kEncodingFallbackLine);
  line += "}}\n";
  writeText(line);
}

}  // namespace tarnwick
