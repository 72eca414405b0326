#pragma once
// The keys and buttons the companion holds down on a Linux desktop, and the
// bookkeeping of a key stroke: the desktop's own stroke handler first, then
// the modifier keys the event's flags want, then the key itself. The event
// services do the sending over their own connections; this record decides
// what is sent and remembers what is held, so that none of it stays held
// after a request or at exit.

#include <cstdint>
#include <functional>
#include <vector>

#include "companion/platform/events.h"
#include "companion/platform/linux/key_codes.h"

namespace tarnwick::linux {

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
// Linux desktop (Super belongs to the window manager or the shell). Codes
// are in the given numbering.
std::vector<KeyChange> flagChanges(uint64_t flags, uint32_t pressing, const std::vector<uint32_t>& heldKeys,
                                   const std::vector<uint32_t>& flagKeys, KeyNumbering numbering);

// What one event service holds down, with the keys named in its numbering.
class HeldInput {
 public:
  // The desktop's own answer to a key stroke, tried before its keys are
  // sent; true when it took the stroke (its key-up is then dropped too).
  using StrokeHandler = std::function<bool(uint16_t keyCode, uint64_t flags)>;
  // Sends one key or button down or up over the service's connection.
  using Send = std::function<void(uint32_t code, bool down)>;

  explicit HeldInput(KeyNumbering numbering) : numbering_(numbering) {}

  void setStrokeHandler(StrokeHandler handler) { strokeHandler_ = std::move(handler); }

  // The code of the key a key event with that virtual key code presses;
  // nothing for codes no PC keyboard has.
  std::optional<uint32_t> codeFor(uint16_t virtualKeyCode) const;
  // A key event without text: offered to the stroke handler, else sent
  // with the modifier keys its flags want (pressed before a key-down,
  // released after a key-up).
  void key(const Event& event, const Send& send);
  // Releases the modifier keys pressed for flags.
  void releaseFlagModifiers(const Send& send);
  // Remembers a button sent down or up.
  void button(uint32_t code, bool down);

  bool holdsAny() const { return !heldKeys_.empty() || !flagKeys_.empty() || !heldButtons_.empty(); }
  // Sends every held key up (those pressed by key events, then those
  // pressed for flags) and forgets them and the strokes the handler took.
  void releaseKeys(const Send& send);
  // Sends every held button up and forgets them.
  void releaseButtons(const Send& send);

 private:
  void setFlagModifiers(uint64_t flags, uint32_t pressing, const Send& send);
  bool takenByHandler(const Event& event);

  KeyNumbering numbering_;
  StrokeHandler strokeHandler_;
  std::vector<uint16_t> takenKeys_;  // key codes whose stroke the handler took
  std::vector<uint32_t> heldKeys_;   // pressed by key events
  std::vector<uint32_t> flagKeys_;   // modifier keys pressed for events' flags
  std::vector<uint32_t> heldButtons_;
};

}  // namespace tarnwick::linux
