#include "companion/core/request_loop.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/unicode.h"
#include "companion/core/dispatcher.h"
#include "companion/core/request_reader.h"
#include "companion/core/startup.h"
#include "companion/platform/diagnostics.h"

namespace tarnwick {

void LineBuffer::append(std::string_view bytes) {
  // Drop consumed bytes once they dominate, so the buffer stays bounded by
  // the longest unfinished line rather than by the whole session.
  if (start_ > 0 && start_ >= bytes_.size() / 2) {
    bytes_.erase(0, start_);
    start_ = 0;
  }
  bytes_.append(bytes);
}

std::optional<std::string_view> LineBuffer::nextLine() {
  size_t from = start_ + scanned_;
  size_t lf = bytes_.find('\n', from);
  if (lf == std::string::npos) {
    scanned_ = bytes_.size() - start_;
    return std::nullopt;
  }
  std::string_view line(bytes_.data() + start_, lf - start_);
  start_ = lf + 1;
  scanned_ = 0;
  return line;
}

void handleLine(const MethodTable& methods, Platform& platform, Wire& wire, std::string_view line) {
  std::optional<RequestLine> request = readRequestLine(line);
  if (!request) {
    wire.log("bad request line: " + std::string(line));
    return;
  }
  dispatch(methods, platform, wire, request->id, request->method, request->params ? &*request->params : nullptr);
  platform.events.releaseHeld();
  platform.workspace.requestDone();
  platform.ax.requestDone();
}

void handleRawLine(const MethodTable& methods, Platform& platform, Wire& wire, std::string_view line) {
  if (!isValidUtf8(line)) return;
  if (line.empty()) return;
  handleLine(methods, platform, wire, line);
}

namespace {

// Reads what is available, retrying interrupted reads and waiting when the
// descriptor is non-blocking. 0 at end of input, -1 on failure.
ssize_t readSome(int fd, char* buf, size_t size) {
  for (;;) {
    ssize_t n = ::read(fd, buf, size);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd p{fd, POLLIN, 0};
      ::poll(&p, 1, -1);
      continue;
    }
    return -1;
  }
}

}  // namespace

int runRequestLoop(const MethodTable& methods, Platform& platform, Wire& wire, int stdinFd) {
  LineBuffer buffer;
  std::string chunk(64 * 1024, '\0');
  for (;;) {
    ssize_t n = readSome(stdinFd, chunk.data(), chunk.size());
    if (n < 0) {
      wire.log(std::string("stdin read failed: ") + std::strerror(errno) + " — exiting");
      return 1;
    }
    if (n == 0) {
      wire.log("stdin closed — exiting");
      return 0;
    }
    buffer.append(std::string_view(chunk.data(), static_cast<size_t>(n)));
    while (std::optional<std::string_view> line = buffer.nextLine()) handleRawLine(methods, platform, wire, *line);
  }
}

int runCompanion(const MethodTable& methods, Platform& platform, int stdinFd, int stdoutFd, int stderrFd) {
  // A reader that goes away must not kill the companion; writes then fail
  // with EPIPE and the loop goes on until end of input.
  ::signal(SIGPIPE, SIG_IGN);
  Wire wire(stdoutFd, stderrFd);
  buildProcessTables();
  int diagnosticFdBefore = setDiagnosticFd(stderrFd);
  wire.log("ready (pid=" + std::to_string(::getpid()) + ")");
  int status = runRequestLoop(methods, platform, wire, stdinFd);
  setDiagnosticFd(diagnosticFdBefore);
  return status;
}

}  // namespace tarnwick
