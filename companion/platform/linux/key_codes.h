#pragma once
// Which key of a PC keyboard stands for each of the companion's virtual key
// codes, by its Linux input event code and by its XKB keycode (the same
// number plus 8, which X11 uses too), so that typing by key code follows
// the active layout; the modifier keys among them; and the Linux codes of
// mouse buttons.

#include <cstdint>
#include <optional>

#include "companion/platform/events.h"

namespace tarnwick::linux {

// XKB keycodes are Linux input event codes plus this.
inline constexpr uint32_t kXkbOffset = 8;

// The two numberings of the same keys: the desktops that take event codes
// (mutter's remote desktop) and those that take XKB keycodes (X11, Wayland
// virtual keyboards).
enum class KeyNumbering { Evdev, Xkb };

// The event code of the physical key with that virtual key code; nothing for
// codes no PC keyboard has (the function key among them).
std::optional<uint32_t> evdevCodeFor(uint16_t virtualKeyCode);
// The same key's XKB (and X) keycode.
std::optional<uint8_t> xKeycodeFor(uint16_t virtualKeyCode);
// An event code in the given numbering.
uint32_t keyCodeIn(KeyNumbering numbering, uint32_t evdevCode);

// Event codes of the modifier keys.
inline constexpr uint32_t kEvdevLeftShift = 42;
inline constexpr uint32_t kEvdevRightShift = 54;
inline constexpr uint32_t kEvdevLeftControl = 29;
inline constexpr uint32_t kEvdevRightControl = 97;
inline constexpr uint32_t kEvdevLeftAlt = 56;
inline constexpr uint32_t kEvdevRightAlt = 100;

// The X keycodes of the modifier keys that modifier flags press.
inline constexpr uint8_t kShiftKeycode = kEvdevLeftShift + kXkbOffset;      // Shift_L
inline constexpr uint8_t kControlKeycode = kEvdevLeftControl + kXkbOffset;  // Control_L
inline constexpr uint8_t kAltKeycode = kEvdevLeftAlt + kXkbOffset;          // Alt_L

// Modifier keys grouped by the modifier they give.
enum class Modifier { None, Shift, Control, Alt };

// The modifier a key gives, the key named by its code in that numbering.
Modifier modifierOf(uint32_t code, KeyNumbering numbering);

// Linux BTN_LEFT; BTN_RIGHT and BTN_MIDDLE follow it.
inline constexpr uint32_t kButtonLeft = 0x110;

// The button code of a mouse event: left, right, middle, then side,
// extra, forward, back for buttons 3 to 7.
uint32_t buttonCodeFor(const Event& event);

}  // namespace tarnwick::linux
