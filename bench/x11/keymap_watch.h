#pragma once
// Counting keymap changes from the outside, as every other client of the
// display sees them.

#include <xcb/xcb.h>

#include <cstdint>

namespace tarnwick::bench {

// Keymap changes seen since the last count.
struct KeymapChanges {
  int core = 0;  // core MappingNotify events about the keyboard
  int xkb = 0;   // XKB map and new-keyboard notifications about the core keyboard
};

// Two connections of this program's own: a plain one, which gets
// MappingNotify (the server may filter those for a client that has used
// XKB), and one that has selected XKB's notifications.
class KeymapWatch {
 public:
  KeymapWatch();
  ~KeymapWatch();
  KeymapWatch(const KeymapWatch&) = delete;
  KeymapWatch& operator=(const KeymapWatch&) = delete;

  // Counts what arrives until both connections were quiet for a while after
  // a round trip each, so that changes the server was still working through
  // when a reply came are counted now and not with the next request.
  KeymapChanges settle();

 private:
  KeymapChanges drain();

  xcb_connection_t* core_;
  xcb_connection_t* xkb_;
  uint8_t xkbEvent_ = 0;      // XKB's event code
  uint8_t coreKeyboard_ = 0;  // the core keyboard's XKB device id
};

}  // namespace tarnwick::bench
