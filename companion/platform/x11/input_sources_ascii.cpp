/*
 * Fetches the core keyboard's keymap from the server and marks, in a set of 26 bits, each
 * lower-case letter some key gives at level 0 of the group; the answer is true only when all are
 * marked.
 */
#include "companion/platform/x11/input_sources_ascii.h"

#include <xkbcommon/xkbcommon-x11.h>

#include <bitset>
#include <memory>

namespace tarnwick::x11 {

std::optional<bool> groupTypesAsciiLetters(xcb_connection_t* connection, xkb_context* context, uint8_t group) {
  if (!context) return std::nullopt;
  int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
  if (device < 0) return std::nullopt;
  std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap(
      xkb_x11_keymap_new_from_device(context, connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS), &xkb_keymap_unref);
  // xkbcommon would bring a group that is out of range back into range, and the answer would then
  // be about another layout.
  if (!keymap || group >= xkb_keymap_num_layouts(keymap.get())) return std::nullopt;
  std::bitset<26> letters;
  for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap.get()); key <= xkb_keymap_max_keycode(keymap.get()); ++key) {
    const xkb_keysym_t* syms = nullptr;
    int count = xkb_keymap_key_get_syms_by_level(keymap.get(), key, group, 0, &syms);
    for (int i = 0; i < count; ++i) {
      if (syms[i] >= XKB_KEY_a && syms[i] <= XKB_KEY_z) letters.set(syms[i] - XKB_KEY_a);
    }
  }
  return letters.all();
}

}  // namespace tarnwick::x11
