#pragma once
// What mutter's remote desktop is sent for the companion's events: Linux
// input event codes for keys and buttons, the modifier keys that events'
// flags press, the strokes that type a text on a layout, and scroll flags.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "companion/platform/events.h"
#include "companion/platform/wayland/keymap.h"

namespace tarnwick::mutter {

// Linux input event codes of the modifier keys pressed here.
inline constexpr uint32_t kEvdevLeftShift = 42;
inline constexpr uint32_t kEvdevLeftControl = 29;
inline constexpr uint32_t kEvdevLeftAlt = 56;

// NotifyPointerAxis flags.
inline constexpr uint32_t kAxisFinish = 1;
inline constexpr uint32_t kAxisSourceContinuous = 8;

// The event code of the key with that virtual key code; nothing for codes
// no PC keyboard has.
std::optional<uint32_t> evdevCodeFor(uint16_t virtualKeyCode);

// The button code of a mouse event: left, right, middle, then side,
// extra, forward, back for buttons 3 to 7 (Linux BTN_LEFT is 0x110).
int32_t buttonCodeFor(const Event& event);

// One modifier key to press or release.
struct KeyChange {
  uint32_t code = 0;
  bool down = false;
  bool operator==(const KeyChange&) const = default;
};

// The modifier keys to press or release so that the flags hold while the
// key `pressing` goes down: a modifier already given by a key held by key
// events is not pressed again; one pressed earlier for flags that are no
// longer wanted is released. Command is the control key, as on every
// Linux desktop (Super belongs to the shell).
std::vector<KeyChange> flagChanges(uint64_t flags, uint32_t pressing, const std::vector<uint32_t>& heldKeys,
                                   const std::vector<uint32_t>& flagKeys);

// One character's key with the modifier keys held around it.
struct TextStroke {
  uint32_t code = 0;                // the key's event code
  std::vector<uint32_t> modifiers;  // event codes, pressed in order
  bool operator==(const TextStroke&) const = default;
};

// The strokes that type every scalar on the keymap's first layout, with
// Shift and the layout's third-level key only; nothing when some scalar
// has no such key.
std::optional<std::vector<TextStroke>> textStrokes(const wayland::Keymap& keymap, std::u32string_view scalars);

}  // namespace tarnwick::mutter
