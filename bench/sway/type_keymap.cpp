// Keymap uploads when the same non-ASCII text is typed twice through one
// companion on sway: the first "type-text" may upload a keymap with spare
// keys bound, the second must upload none. The uploads are counted from
// libwayland's own trace of the companion's requests (WAYLAND_DEBUG=client
// on its standard error), read after each reply, with the time of each
// request. Run it in a private sway desktop:
//   scripts/desktop run --sway -- build-bench/bench/bench_sway_type_keymap

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/x11/checked_requests.h"
#include "bench/x11/companion_pipe.h"
#include "common/json.h"

namespace tarnwick::bench {
namespace {

constexpr int kRounds = 3;  // fresh companions, each typing the text twice
constexpr const char* kKeyboard = "zwp_virtual_keyboard_v1";

// The virtual keyboard's requests in one stretch of the trace.
struct Requests {
  int keymaps = 0;
  int keys = 0;
};

// Whether a trace line is a virtual keyboard request named `request`:
// "... zwp_virtual_keyboard_v1@12.keymap(1, fd 9, 61234)" ('#' in place of
// '@' in newer libwayland).
bool isRequest(const std::string& line, const char* request) {
  size_t at = line.find(kKeyboard);
  if (at == std::string::npos) return false;
  at += std::strlen(kKeyboard);
  if (at >= line.size() || (line[at] != '@' && line[at] != '#')) return false;
  size_t dot = line.find('.', at);
  return dot != std::string::npos && line.compare(dot + 1, std::strlen(request), request) == 0 &&
         line.compare(dot + 1 + std::strlen(request), 1, "(") == 0;
}

// Whether a line is libwayland's trace ("[1234567.890]  -> ..."), not one
// of the companion's own diagnostics ("[tarnwick-companion] ...").
bool isTraceLine(const std::string& line) {
  size_t first = line.find_first_not_of(' ', 1);
  return line.starts_with("[") && first != std::string::npos && std::isdigit(static_cast<unsigned char>(line[first]));
}

// The companion's standard error in a file, read on from where the last
// read stopped. Lines that are not libwayland's trace pass on to ours.
class ErrorTrace {
 public:
  ErrorTrace() {
    char path[] = "/tmp/tarnwick-bench-trace-XXXXXX";
    writer_ = ::mkstemp(path);
    if (writer_ < 0) fail(std::string("mkstemp: ") + std::strerror(errno));
    reader_ = ::open(path, O_RDONLY | O_CLOEXEC);
    ::unlink(path);
    if (reader_ < 0) fail(std::string("open: ") + std::strerror(errno));
  }
  ~ErrorTrace() {
    ::close(writer_);
    ::close(reader_);
  }
  int writer() const { return writer_; }

  // The requests written since the last call, whole lines only.
  Requests readOn() {
    char buf[65536];
    for (;;) {
      ssize_t n = ::read(reader_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      pending_.append(buf, static_cast<size_t>(n));
    }
    Requests found;
    for (size_t end; (end = pending_.find('\n')) != std::string::npos; pending_.erase(0, end + 1)) {
      std::string line = pending_.substr(0, end);
      if (isRequest(line, "keymap")) ++found.keymaps;
      if (isRequest(line, "key")) ++found.keys;
      if (!isTraceLine(line)) std::fprintf(stderr, "%s\n", line.c_str());
    }
    return found;
  }

 private:
  int writer_ = -1;
  int reader_ = -1;
  std::string pending_;
};

// One typing of the text: its time and the keyboard requests it made.
struct Typing {
  double seconds;
  Requests requests;
};

Typing typeOnce(CompanionPipe& companion, ErrorTrace& trace, int id) {
  double seconds = typeText(companion, id, kNonAsciiText);
  return {seconds, trace.readOn()};
}

void print(const char* label, const Requests& requests) {
  std::printf("  %-26s keymap uploads: %2d  key requests: %3d\n", label, requests.keymaps, requests.keys);
}

void print(const char* label, const Typing& typing) {
  std::printf("  %-26s keymap uploads: %2d  key requests: %3d  time %7.1f ms\n", label, typing.requests.keymaps,
              typing.requests.keys, typing.seconds * 1e3);
}

// One companion typing the text twice; true when the second typing uploaded
// no keymap.
bool round(int number) {
  std::printf("round %d\n", number);
  ErrorTrace trace;
  CompanionPipe companion(TARNWICK_COMPANION_PATH, trace.writer(), {"WAYLAND_DEBUG=client"});
  // A first reply shows the companion has finished starting up.
  companion.call(R"({"id":1,"method":"info"})");
  print("start-up", trace.readOn());
  Typing first = typeOnce(companion, trace, 2);
  Typing second = typeOnce(companion, trace, 3);
  print("first type-text", first);
  print("second type-text (same)", second);
  if (int status = companion.finish(); status != 0) fail("the companion exited with status " + std::to_string(status));
  print("exit", trace.readOn());
  if (first.requests.keys == 0) fail("the trace shows no key requests: is libwayland's WAYLAND_DEBUG trace there?");
  bool kept = second.requests.keymaps == 0;
  if (!kept) std::printf("  UNEXPECTED: the second typing uploaded a keymap\n");
  return kept;
}

}  // namespace
}  // namespace tarnwick::bench

int main(int, char** argv) {
  using namespace tarnwick::bench;
  requireDisplay(argv[0], "WAYLAND_DISPLAY");
  ::signal(SIGPIPE, SIG_IGN);
  std::printf("typing \"%s\" twice through one companion, %d rounds\n", kNonAsciiText, kRounds);
  bool ok = true;
  for (int i = 1; i <= kRounds; ++i) ok = round(i) && ok;
  return ok ? 0 : 1;
}
