// Keymap changes when the same non-ASCII text is typed twice through one
// companion: the first "type-text" binds spare keycodes, the second must
// change nothing. The changes are counted on this program's own X
// connections (core MappingNotify and XKB notifications), with the time of
// each request. Run it in a private desktop:
//   scripts/desktop run -- build-bench/bench/bench_x11_type_keymap

#include <signal.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/json.h"
#include "checked_requests.h"
#include "companion_pipe.h"
#include "keymap_watch.h"

namespace tarnwick::bench {
namespace {

constexpr int kRounds = 3;  // fresh companions, each typing the text twice
constexpr uint32_t kShiftLeft = 0xFFE1;

// The first synthetic key on a display moves the core keyboard onto the
// XTest device, which every client sees as a new keymap. Pressing Shift
// once here keeps that out of the first round's count.
void moveCoreKeyboardToXTest() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) fail("cannot connect to the display");
  const xcb_setup_t* setup = xcb_get_setup(c);
  uint8_t count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
  auto* map = xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr);
  if (!map) fail("no keyboard mapping");
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
  int total = xcb_get_keyboard_mapping_keysyms_length(map);
  uint8_t shift = 0;
  for (int i = 0; i < total && !shift; ++i) {
    if (syms[i] == kShiftLeft) shift = static_cast<uint8_t>(setup->min_keycode + i / map->keysyms_per_keycode);
  }
  std::free(map);
  if (!shift) fail("no Shift key in the keyboard mapping");
  xcb_test_fake_input(c, XCB_KEY_PRESS, shift, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  xcb_test_fake_input(c, XCB_KEY_RELEASE, shift, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  xcb_disconnect(c);
}

// One typing of the text: its time and the keymap changes it made.
struct Typing {
  double seconds;
  KeymapChanges changes;
};

Typing typeOnce(CompanionPipe& companion, KeymapWatch& watch, int id) {
  double seconds = typeText(companion, id, kNonAsciiText);
  return {seconds, watch.settle()};
}

void print(const char* label, const KeymapChanges& changes) {
  std::printf("  %-26s keymap changes: %2d (core)  %2d (XKB)\n", label, changes.core, changes.xkb);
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
  moveCoreKeyboardToXTest();
  std::printf("typing \"%s\" twice through one companion, %d rounds\n", kNonAsciiText, kRounds);
  print("first synthetic key", watch.settle());
  bool ok = true;
  for (int i = 1; i <= kRounds; ++i) ok = round(watch, i) && ok;
  return ok ? 0 : 1;
}
