// Keymap changes when the same non-ASCII text is typed twice through one
// companion: the first "type-text" binds spare keycodes, the second must
// change nothing. The changes are counted on this program's own X
// connections (core MappingNotify, and XKB map notifications on a second
// connection), with each request's time. Run it in a private desktop:
//   scripts/desktop run -- build-bench/bench/bench_x11_type_keymap

#include <signal.h>
#include <xcb/xcb.h>
// The XKB header names a member "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "common/json.h"
#include "companion_pipe.h"

namespace tarnwick::bench {
namespace {

// Seven characters outside the keyboard's map, among plain ASCII letters.
constexpr const char* kText = "h\u00e9llo w\u00f6rld \u2014 \u65e5\u672c\u8a9e \U0001F600";
constexpr int kRounds = 3;  // fresh companions, each typing the text twice
// Events still on their way when the reply came are waited for until the
// connection has been quiet this long.
constexpr auto kQuiet = std::chrono::milliseconds(200);
constexpr auto kPollStep = std::chrono::milliseconds(20);

// Keymap changes seen on the two connections since the last reset.
struct Counts {
  int core = 0;
  int xkb = 0;
};

// This program's own view of the keyboard map: one plain connection gets
// MappingNotify (a client that has used XKB may have them filtered), one
// XKB connection gets map notifications.
class KeymapWatch {
 public:
  KeymapWatch() : core_(connect()), xkb_(connect()) {
    auto use = xcb_xkb_use_extension_reply(xkb_, xcb_xkb_use_extension(xkb_, 1, 0), nullptr);
    bool supported = use && use->supported;
    std::free(use);
    if (!supported) fail("the X server has no XKB");
    xkbEvent_ = xcb_get_extension_data(xkb_, &xcb_xkb_id)->first_event;
    uint16_t everyPart = 0xFFFF;
    auto selected = xcb_xkb_select_events_checked(xkb_, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_EVENT_TYPE_MAP_NOTIFY, 0,
                                                  XCB_XKB_EVENT_TYPE_MAP_NOTIFY, everyPart, everyPart, nullptr);
    if (auto* error = xcb_request_check(xkb_, selected)) {
      std::free(error);
      fail("selecting XKB map notifications");
    }
  }
  ~KeymapWatch() {
    xcb_disconnect(core_);
    xcb_disconnect(xkb_);
  }

  // Counts what arrives until both connections were quiet for kQuiet after
  // a round trip each, so that changes the server was still working through
  // when the reply came are counted here and not with the next request.
  Counts settle() {
    Counts counts;
    auto quietSince = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - quietSince < kQuiet) {
      roundTrip(core_);
      roundTrip(xkb_);
      Counts now = drain();
      if (now.core || now.xkb) quietSince = std::chrono::steady_clock::now();
      counts.core += now.core;
      counts.xkb += now.xkb;
      std::this_thread::sleep_for(kPollStep);
    }
    return counts;
  }

 private:
  static xcb_connection_t* connect() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) fail("cannot connect to the display");
    return c;
  }

  static void roundTrip(xcb_connection_t* c) {
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (xcb_connection_has_error(c)) fail("lost the display");
  }

  Counts drain() {
    Counts counts;
    while (xcb_generic_event_t* event = xcb_poll_for_event(core_)) {
      if ((event->response_type & 0x7F) == XCB_MAPPING_NOTIFY &&
          reinterpret_cast<xcb_mapping_notify_event_t*>(event)->request == XCB_MAPPING_KEYBOARD) {
        ++counts.core;
      }
      std::free(event);
    }
    while (xcb_generic_event_t* event = xcb_poll_for_event(xkb_)) {
      // XKB events share one event code; the second byte tells which.
      if ((event->response_type & 0x7F) == xkbEvent_ && event->pad0 == XCB_XKB_MAP_NOTIFY) ++counts.xkb;
      std::free(event);
    }
    return counts;
  }

  xcb_connection_t* core_;
  xcb_connection_t* xkb_;
  uint8_t xkbEvent_ = 0;
};

// One typing of the text: its time and the keymap changes it made.
struct Typing {
  double seconds;
  Counts changes;
};

Typing typeOnce(CompanionPipe& companion, KeymapWatch& watch, int id) {
  Json request = {{"id", id}, {"method", "type-text"}, {"params", {{"text", kText}, {"interCharDelayMs", 20}}}};
  auto begin = std::chrono::steady_clock::now();
  std::string line = companion.call(request.dump());
  double seconds = secondsSince(begin);
  std::optional<Json> reply = parseJson(line);
  if (!reply || !reply->is_object() || !reply->value("ok", false) || !(*reply)["result"].value("ok", false)) {
    fail("type-text failed: " + line);
  }
  return {seconds, watch.settle()};
}

void print(const char* label, const Counts& counts) {
  std::printf("  %-26s keymap changes: %2d (core)  %2d (XKB)\n", label, counts.core, counts.xkb);
}

void print(const char* label, const Typing& typing) {
  std::printf("  %-26s keymap changes: %2d (core)  %2d (XKB)  time %7.1f ms\n", label, typing.changes.core,
              typing.changes.xkb, typing.seconds * 1e3);
}

// One companion typing the text twice; true when the first typing changed
// the keymap and the second did not.
bool round(KeymapWatch& watch, int number) {
  std::printf("round %d\n", number);
  watch.settle();  // whatever came before is not this round's
  CompanionPipe companion(TARNWICK_COMPANION_PATH);
  // A first reply shows the companion has finished starting up.
  companion.call(R"({"id":1,"method":"info"})");
  print("start-up", watch.settle());
  Typing first = typeOnce(companion, watch, 2);
  Typing second = typeOnce(companion, watch, 3);
  print("first type-text", first);
  print("second type-text (same)", second);
  if (int status = companion.finish(); status != 0) fail("the companion exited with status " + std::to_string(status));
  print("exit", watch.settle());
  bool kept = first.changes.core > 0 && second.changes.core == 0 && second.changes.xkb == 0;
  if (!kept) std::printf("  UNEXPECTED: the second typing should change nothing, the first something\n");
  return kept;
}

}  // namespace
}  // namespace tarnwick::bench

int main(int, char** argv) {
  using namespace tarnwick::bench;
  requireDisplay(argv[0]);
  ::signal(SIGPIPE, SIG_IGN);
  KeymapWatch watch;
  std::printf("typing \"%s\" twice through one companion, %d rounds\n", kText, kRounds);
  bool ok = true;
  for (int i = 1; i <= kRounds; ++i) ok = round(watch, i) && ok;
  return ok ? 0 : 1;
}
