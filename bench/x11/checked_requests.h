#pragma once
// Requests the live-desktop benchmarks time, with their replies checked
// outside the timing: a fast wrong answer measures nothing.

#include <string>

#include "companion_pipe.h"

namespace tarnwick::bench {

// Seven characters outside a US keyboard's map, among plain ASCII letters.
inline constexpr const char* kNonAsciiText = "h\u00e9llo w\u00f6rld \u2014 \u65e5\u672c\u8a9e \U0001F600";

// The PNG's size in bytes from a "capture-frame" reply; fails the run when
// the reply holds no image.
size_t checkFrame(const std::string& line);

// Seconds per request over `count` of the same request.
double timeRepeated(CompanionPipe& companion, const std::string& request, int count);

// Types the text with "type-text" (20 ms between characters) and returns its
// seconds; fails the run unless the reply says it was typed.
double typeText(CompanionPipe& companion, int id, const char* text);

}  // namespace tarnwick::bench
