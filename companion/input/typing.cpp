#include "companion/input/typing.h"

#include <algorithm>

#include "common/unicode.h"
#include "companion/input/keys.h"

namespace tarnwick {
namespace {

constexpr uint64_t kShiftSettleMicros = 4000;

// A character no key types: key code 0 carrying the character's UTF-16 units.
bool typeAsText(Platform& platform, const EventSource& source, std::string_view character) {
  std::optional<Event> down = platform.events.createKeyboardEvent(source, 0, true);
  if (!down) return false;
  // Both events are created before either is posted, so a failure cannot leave the key down.
  std::optional<Event> up = platform.events.createKeyboardEvent(source, 0, false);
  if (!up) return false;
  down->unicodeString = up->unicodeString = toUtf16(character);
  platform.events.post(kCGHIDEventTap, *down);
  // A desktop that could not type the text says so; the character is then
  // not counted as typed.
  bool delivered = platform.events.lastTextDelivered();
  platform.clock.sleepMicros(kHoldMicros);
  // The key is released even when the text was not delivered; only the return value differs.
  platform.events.post(kCGHIDEventTap, *up);
  return delivered;
}

// Shift held around the character's own stroke; shift is released even
// when that stroke fails.
bool typeShifted(Platform& platform, const EventSource& source, uint16_t code) {
  std::optional<Event> shiftDown = platform.events.createKeyboardEvent(source, shiftKeyCode, true);
  if (!shiftDown) return false;
  // Created before shift goes down, so its release is already in hand whatever happens to the
  // stroke.
  std::optional<Event> shiftUp = platform.events.createKeyboardEvent(source, shiftKeyCode, false);
  if (!shiftUp) return false;
  shiftDown->flags = kCGEventFlagMaskShift;
  platform.events.post(kCGHIDEventTap, *shiftDown);
  platform.clock.sleepMicros(kShiftSettleMicros);
  bool posted = postKeyStroke(platform, source, code, kCGEventFlagMaskShift);
  platform.clock.sleepMicros(kShiftSettleMicros);
  // Shift is no longer held once this event arrives, so it carries no modifier flags.
  shiftUp->flags = 0;
  platform.events.post(kCGHIDEventTap, *shiftUp);
  return posted;
}

}  // namespace

bool typeCharacter(Platform& platform, const EventSource& source, std::string_view character) {
  std::optional<KeyStroke> stroke = usKeyStroke(character);
  bool posted = !stroke            ? typeAsText(platform, source, character)
                : stroke->shifted ? typeShifted(platform, source, stroke->code)
                                  : postKeyStroke(platform, source, stroke->code, 0);
  // A character counts as typed once the desktop has taken its events, so
  // that a connection lost halfway is never reported as typing done.
  bool taken = platform.events.confirmPosted();
  return posted && taken;
}

TypeResult typeText(Platform& platform, std::string_view text, int64_t interCharDelayMs) {
  // The pause is kept between 20 and 40 ms: a delay of 0 waits 20000 microseconds and 100 waits
  // 40000.
  const uint64_t pauseMicros = static_cast<uint64_t>(std::clamp<int64_t>(interCharDelayMs, 20, 40)) * 1000;
  std::shared_ptr<EventSource> source = newEventSource(platform);
  if (!source) return {false, 0};
  TypeResult result;
  // Splitting by grapheme cluster keeps an accented letter whole and makes a carriage return and
  // line feed one Return stroke, counted once.
  for (const std::string& character : graphemeClusters(text)) {
    if (!typeCharacter(platform, *source, character)) return {false, result.typed};
    ++result.typed;
    platform.clock.sleepMicros(pauseMicros);
  }
  return result;
}

}  // namespace tarnwick
