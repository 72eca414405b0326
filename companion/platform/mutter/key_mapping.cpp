#include "companion/platform/mutter/key_mapping.h"

#include <algorithm>

#include "companion/platform/linux/key_codes.h"

namespace tarnwick::mutter {
namespace {

constexpr uint32_t kEvdevRightShift = 54;
constexpr uint32_t kEvdevRightControl = 97;
constexpr uint32_t kEvdevRightAlt = 100;
constexpr int32_t kButtonBase = 0x110;

// Modifier keys grouped by the modifier they give (event codes).
enum class Modifier { None, Shift, Control, Alt };

Modifier modifierOf(uint32_t code) {
  switch (code) {
    case kEvdevLeftShift: case kEvdevRightShift: return Modifier::Shift;
    case kEvdevLeftControl: case kEvdevRightControl: return Modifier::Control;
    case kEvdevLeftAlt: case kEvdevRightAlt: return Modifier::Alt;
    default: return Modifier::None;
  }
}

// The event code of the key whose first level chooses the third level
// (AltGr), preferring the right Alt key; nothing when the layout has none.
std::optional<uint32_t> levelThreeKey(xkb_keymap* keymap) {
  std::optional<uint32_t> found;
  for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap); key <= xkb_keymap_max_keycode(keymap); ++key) {
    const xkb_keysym_t* syms = nullptr;
    if (xkb_keymap_key_get_syms_by_level(keymap, key, 0, 0, &syms) != 1 || syms[0] != XKB_KEY_ISO_Level3_Shift) continue;
    uint32_t code = key - wayland::kEvdevOffset;
    if (code == kEvdevRightAlt) return code;
    if (!found) found = code;
  }
  return found;
}

}  // namespace

std::optional<uint32_t> evdevCodeFor(uint16_t virtualKeyCode) {
  std::optional<uint8_t> x = linux::xKeycodeFor(virtualKeyCode);
  if (!x || *x < wayland::kEvdevOffset) return std::nullopt;
  return *x - wayland::kEvdevOffset;
}

int32_t buttonCodeFor(const Event& event) {
  switch (event.type) {
    case kCGEventLeftMouseDown: case kCGEventLeftMouseUp: case kCGEventLeftMouseDragged: return kButtonBase;
    case kCGEventRightMouseDown: case kCGEventRightMouseUp: return kButtonBase + 1;
    default: break;
  }
  if (event.button >= 2 && event.button <= 7) return kButtonBase + event.button;
  return kButtonBase + 2;
}

std::vector<KeyChange> flagChanges(uint64_t flags, uint32_t pressing, const std::vector<uint32_t>& heldKeys,
                                   const std::vector<uint32_t>& flagKeys) {
  struct Wanted {
    uint64_t mask;
    Modifier modifier;
    uint32_t code;
  };
  const Wanted wanted[] = {
      {kCGEventFlagMaskShift, Modifier::Shift, kEvdevLeftShift},
      {kCGEventFlagMaskControl | kCGEventFlagMaskCommand, Modifier::Control, kEvdevLeftControl},
      {kCGEventFlagMaskAlternate, Modifier::Alt, kEvdevLeftAlt},
  };
  std::vector<KeyChange> changes;
  for (const Wanted& w : wanted) {
    bool want = (flags & w.mask) != 0;
    bool givenByKey = modifierOf(pressing) == w.modifier ||
                      std::any_of(heldKeys.begin(), heldKeys.end(), [&](uint32_t k) { return modifierOf(k) == w.modifier; });
    bool pressedForFlags = std::find(flagKeys.begin(), flagKeys.end(), w.code) != flagKeys.end();
    if (want && !givenByKey && !pressedForFlags) changes.push_back({w.code, true});
    if (!want && pressedForFlags) changes.push_back({w.code, false});
  }
  return changes;
}

std::optional<std::vector<TextStroke>> textStrokes(const wayland::Keymap& keymap, std::u32string_view scalars) {
  const uint32_t shift = keymap.modifierMask(XKB_MOD_NAME_SHIFT);
  const uint32_t levelThree = keymap.modifierMask("Mod5") | keymap.modifierMask("LevelThree");
  std::optional<uint32_t> levelThreeCode = levelThreeKey(keymap.compiled());
  std::vector<TextStroke> strokes;
  for (char32_t scalar : scalars) {
    std::optional<wayland::KeyPlace> place = keymap.find(scalar, 0);
    if (!place || place->keycode < wayland::kEvdevOffset) return std::nullopt;
    uint32_t mods = place->modifiers;
    TextStroke stroke{place->keycode - wayland::kEvdevOffset, {}};
    if (mods & shift) stroke.modifiers.push_back(kEvdevLeftShift);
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

}  // namespace tarnwick::mutter
