#pragma once
// Whether a keyboard layout types ASCII: read from the server's live keymap.

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <optional>

namespace tarnwick::x11 {

// Whether every ASCII letter a–z is typed, without modifiers, by some key of
// the core keyboard's group; nothing when the keymap cannot be read.
std::optional<bool> groupTypesAsciiLetters(xcb_connection_t* connection, xkb_context* context, uint8_t group);

}  // namespace tarnwick::x11
