#pragma once
// The strokes that type a text on a layout: keys by Linux input event code
// with the modifier keys held around them, for the desktops whose input
// takes key codes on the compositor's own keymap (mutter's remote desktop,
// KWin's fake input).

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "companion/platform/wayland/keymap.h"

namespace tarnwick::wayland {

// One character's key with the modifier keys held around it.
struct TextStroke {
  uint32_t code = 0;                // the key's event code
  std::vector<uint32_t> modifiers;  // event codes, pressed in order
  bool operator==(const TextStroke&) const = default;
};

// The strokes that type every scalar on the keymap's first layout, with
// Shift and the layout's third-level key only; nothing when some scalar
// has no such key.
std::optional<std::vector<TextStroke>> textStrokes(const Keymap& keymap, std::u32string_view scalars);

}  // namespace tarnwick::wayland
