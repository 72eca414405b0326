#pragma once
// Typing a text into whatever has keyboard focus, one user-perceived
// character at a time: real key strokes where a US keyboard has the key,
// text-carrying key events for everything else.

#include <cstdint>
#include <string>
#include <string_view>

#include "companion/platform/platform.h"

namespace tarnwick {

// How a typing run ended: whether every character went out, and how many did.
struct TypeResult {
  bool ok = true;
  int64_t typed = 0;
};

// Posts the events of one character; false when an event cannot be created,
// the desktop could not type the character's text or did not take its events.
bool typeCharacter(Platform& platform, const EventSource& source, std::string_view character);

// Types the text with a pause of interCharDelayMs (clamped to 20..40) after
// every character; stops at the first character that fails.
TypeResult typeText(Platform& platform, std::string_view text, int64_t interCharDelayMs = 30);

}  // namespace tarnwick
