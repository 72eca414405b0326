#pragma once
// The companion's keyboard on a wlroots compositor: its keymap, the keys it
// holds and the group it is locked to. Virtual keyboards leave the modifier
// state to their client, so the state is kept here with XKB and sent after
// every key.

#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "companion/platform/wayland/keymap.h"
#include "companion/platform/wayland/virtual_keyboard.h"

namespace tarnwick::wayland {

// The virtual keyboard with its keymap and state.
class Keyboard {
 public:
  // Nothing when the compositor offers no virtual keyboard or the layouts
  // do not compile.
  static std::unique_ptr<Keyboard> create(WaylandDisplay& display, const std::vector<std::string>& layoutIds);
  ~Keyboard();
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  // Presses or releases a key by its XKB keycode.
  void key(uint32_t keycode, bool down);
  // Types one character with the key and modifiers of its level, or with a
  // spare key bound to it; false when nothing can type it.
  bool type(char32_t scalar);
  // Lets go of every key still held.
  void releaseAll();

  uint32_t group() const { return group_; }
  bool lockGroup(uint32_t group);
  // Replaces the layouts (a new keymap, uploaded); the group stays on the
  // same layout when it is still there.
  bool setLayouts(const std::vector<std::string>& layoutIds);
  const Keymap& keymap() const { return *keymap_; }
  uint64_t uploads() const { return device_->uploads(); }

 private:
  explicit Keyboard(WaylandDisplay& display) : display_(display) {}
  bool install(std::unique_ptr<Keymap> keymap);
  bool upload();
  void sendModifiers(uint32_t extra = 0);

  WaylandDisplay& display_;
  std::unique_ptr<VirtualKeyboard> device_;
  std::unique_ptr<Keymap> keymap_;
  xkb_state* state_ = nullptr;
  uint32_t group_ = 0;
  std::vector<uint32_t> held_;
};

}  // namespace tarnwick::wayland
