#include "companion/core/protocol.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace tarnwick {

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, -1) < 0 && errno != EINTR) return false;
      continue;
    }
    return false;
  }
  return true;
}

void Wire::log(std::string_view message) const {
  std::string line;
  line.reserve(message.size() + 24);
  line += "[tarnwick-companion] ";
  line += message;
  line += '\n';
  writeAll(stderrFd_, line);
}

void Wire::writeLine(const Json& object) {
  if (stdoutGone_.load(std::memory_order_relaxed)) return;
  std::optional<std::string> text = dumpCompact(object);
  bool written;
  if (text) {
    text->push_back('\n');
    written = writeAll(stdoutFd_, *text);
  } else {
    written = writeAll(stdoutFd_, kEncodingFallbackLine);
  }
  if (!written) stdoutGone_.store(true, std::memory_order_relaxed);
}

void Wire::writeOK(int64_t id, const Json* result) {
  Json reply = {{"id", id}, {"ok", true}};
  if (result) reply["result"] = *result;
  writeLine(reply);
}

void Wire::writeErr(int64_t id, std::string_view code, std::string_view message) {
  writeLine({{"id", id}, {"ok", false}, {"error", {{"code", code}, {"message", message}}}});
}

}  // namespace tarnwick
