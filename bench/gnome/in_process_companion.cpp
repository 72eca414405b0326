#include "bench/gnome/in_process_companion.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "bench/x11/companion_pipe.h"
#include "companion/core/request_loop.h"
#include "companion/method_table.h"

namespace tarnwick::bench {

InProcessCompanion::InProcessCompanion(Platform platform) : platform_(platform) {
  if (::pipe(requests_) != 0 || ::pipe(replies_) != 0) fail(std::string("pipe: ") + std::strerror(errno));
  loop_ = std::thread([this] {
    runCompanion(companionMethodTable(), platform_, requests_[0], replies_[1], STDERR_FILENO);
    ::close(replies_[1]);
  });
}

InProcessCompanion::~InProcessCompanion() {
  ::close(requests_[1]);
  loop_.join();
  ::close(requests_[0]);
  ::close(replies_[0]);
}

std::string InProcessCompanion::call(const std::string& requestLine) {
  std::string line = requestLine + "\n";
  for (size_t done = 0; done < line.size();) {
    ssize_t n = ::write(requests_[1], line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail(std::string("writing a request: ") + std::strerror(errno));
    done += static_cast<size_t>(n);
  }
  char buffer[1 << 16];
  for (size_t end; (end = pending_.find('\n')) == std::string::npos;) {
    ssize_t n = ::read(replies_[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail("the request loop ended without a reply");
    pending_.append(buffer, static_cast<size_t>(n));
  }
  // A read may deliver more than one line's bytes: from "ab\ncd" this returns "ab" and keeps "cd"
  // for the next call.
  size_t end = pending_.find('\n');
  std::string reply = pending_.substr(0, end);
  pending_.erase(0, end + 1);
  return reply;
}

}  // namespace tarnwick::bench
