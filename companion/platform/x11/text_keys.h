#pragma once
// Spare keycodes bound to the characters the keyboard has no key for, so
// that text can be typed as key presses. Bindings are kept across requests
// (every keymap change makes every client reload its keymap); the least
// recently used spare keycode is rebound when a new character needs one.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "companion/platform/clock.h"
#include "companion/platform/x11/connection.h"

namespace tarnwick::x11 {

// The keysym that types a Unicode scalar.
inline uint32_t unicodeKeysym(char32_t scalar) { return 0x1000000u + scalar; }

// Whether a keycode's keysyms look like a binding of ours (a Unicode keysym
// on both levels and nothing else), left behind by an earlier run.
bool isTextBinding(const std::vector<uint32_t>& keysyms);

// The bindings of the spare keycodes.
class TextKeys {
 public:
  TextKeys(Connection& connection, Clock& clock);
  // Puts back every keycode this process bound.
  ~TextKeys();

  // The keycode that types the scalar now, binding one if needed; nothing
  // when the keyboard has no spare keycode or the server is gone.
  std::optional<uint8_t> keycodeFor(char32_t scalar);
  // Marks a keycode as pressed just now, so it is not rebound too soon.
  void pressed(uint8_t keycode);
  // How many times the keymap was changed (for measurements).
  uint64_t keymapChanges() const { return keymapChanges_; }
  size_t spareCount() const { return spares_.size(); }
  // Tells every TextKeys that the keyboard's keymap was replaced as a whole,
  // which drops every binding: each finds its spare keycodes afresh before
  // it binds or types again.
  static void keymapReplaced();

 private:
  // One spare keycode and what it types.
  struct Spare {
    uint8_t keycode = 0;
    std::optional<char32_t> scalar;
    int64_t lastUsedNanos = 0;  // last lookup or press, for least-recently-used choice
    int64_t lastPressNanos = 0;
  };

  void findSpares();
  bool bind(uint8_t keycode, uint32_t keysym);

  Connection& connection_;
  Clock& clock_;
  std::vector<Spare> spares_;
  uint64_t keymapChanges_ = 0;
  uint64_t keymapsSeen_ = 0;  // keymap replacements known when the spares were found
};

}  // namespace tarnwick::x11
