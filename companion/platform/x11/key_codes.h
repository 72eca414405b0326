#pragma once
// Which X key stands for each of the companion's virtual key codes: the
// key at the same place on the keyboard (evdev code + 8), so that typing by
// key code follows the active layout.

#include <cstdint>
#include <optional>

namespace tarnwick::x11 {

// The X keycode of the physical key with that virtual key code; nothing for
// codes no PC keyboard has (the function key among them).
std::optional<uint8_t> xKeycodeFor(uint16_t virtualKeyCode);

// The X keycodes of the modifier keys that modifier flags press.
inline constexpr uint8_t kShiftKeycode = 50;    // Shift_L
inline constexpr uint8_t kControlKeycode = 37;  // Control_L
inline constexpr uint8_t kAltKeycode = 64;      // Alt_L

}  // namespace tarnwick::x11
