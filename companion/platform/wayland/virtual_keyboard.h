#pragma once
// The virtual keyboard the companion keeps for its whole life: its keymap,
// its keys and its modifier state, as the compositor sees them. One
// keyboard for good, because clients learn a keyboard's keymap once and a
// fresh keyboard (or a fresh keymap on every request) leaves their shortcut
// tables stale.

#include <cstdint>
#include <memory>
#include <string>

#include "companion/platform/wayland/display.h"

struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;

namespace tarnwick::wayland {

// One zwp_virtual_keyboard_v1 on the seat.
class VirtualKeyboard {
 public:
  // Nothing when the compositor offers no virtual keyboards or no seat.
  static std::unique_ptr<VirtualKeyboard> create(WaylandDisplay& display);
  ~VirtualKeyboard();
  VirtualKeyboard(const VirtualKeyboard&) = delete;
  VirtualKeyboard& operator=(const VirtualKeyboard&) = delete;

  // Gives the compositor a keymap in XKB's text form.
  bool upload(const std::string& keymapText);
  // xkbKeycode is the evdev code plus 8, as in the keymap.
  void key(uint32_t xkbKeycode, bool down);
  void modifiers(uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group);
  uint64_t uploads() const { return uploads_; }

 private:
  VirtualKeyboard(WaylandDisplay& display, zwp_virtual_keyboard_manager_v1* manager, zwp_virtual_keyboard_v1* keyboard)
      : display_(display), manager_(manager), keyboard_(keyboard) {}

  WaylandDisplay& display_;
  zwp_virtual_keyboard_manager_v1* manager_;
  zwp_virtual_keyboard_v1* keyboard_;
  uint64_t uploads_ = 0;
};

// Milliseconds of the monotonic clock, as input events carry them.
uint32_t eventTime();

}  // namespace tarnwick::wayland
