#include "companion/platform/wayland/text_strokes.h"

#include "companion/platform/linux/key_codes.h"

namespace tarnwick::wayland {
namespace {

// The event code of the key whose first level chooses the third level
// (AltGr), preferring the right Alt key; nothing when the layout has none.
std::optional<uint32_t> levelThreeKey(xkb_keymap* keymap) {
  std::optional<uint32_t> found;
  for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap); key <= xkb_keymap_max_keycode(keymap); ++key) {
    const xkb_keysym_t* syms = nullptr;
    if (xkb_keymap_key_get_syms_by_level(keymap, key, 0, 0, &syms) != 1 || syms[0] != XKB_KEY_ISO_Level3_Shift) continue;
    uint32_t code = key - kEvdevOffset;
    if (code == linux::kEvdevRightAlt) return code;
    if (!found) found = code;
  }
  return found;
}

}  // namespace

std::optional<std::vector<TextStroke>> textStrokes(const Keymap& keymap, std::u32string_view scalars) {
  const uint32_t shift = keymap.modifierMask(XKB_MOD_NAME_SHIFT);
  const uint32_t levelThree = keymap.modifierMask("Mod5") | keymap.modifierMask("LevelThree");
  std::optional<uint32_t> levelThreeCode = levelThreeKey(keymap.compiled());
  std::vector<TextStroke> strokes;
  for (char32_t scalar : scalars) {
    std::optional<KeyPlace> place = keymap.find(scalar, 0);
    if (!place || place->keycode < kEvdevOffset) return std::nullopt;
    uint32_t mods = place->modifiers;
    TextStroke stroke{place->keycode - kEvdevOffset, {}};
    if (mods & shift) stroke.modifiers.push_back(linux::kEvdevLeftShift);
    if (mods & levelThree) {
      if (!levelThreeCode) return std::nullopt;
      stroke.modifiers.push_back(*levelThreeCode);
    }
    // Any other modifier (Control, a fifth level...) is not pressed here.
    if (mods & ~(shift | levelThree)) return std::nullopt;
    strokes.push_back(std::move(stroke));
  }
  return strokes;
}

}  // namespace tarnwick::wayland
