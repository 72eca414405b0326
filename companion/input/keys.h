#pragma once
// The keyboard vocabulary (which character or key name gives which virtual
// key code, which modifier names give which flags) and the operations that
// post one key stroke: a press and a release with a fixed hold between them.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "companion/platform/platform.h"

namespace tarnwick {

// How long a key stroke holds its key down, in microseconds.
inline constexpr uint64_t kHoldMicros = 8000;

// Character -> key code on a US layout without shift. Keys are in canonical
// decomposition (NFD), so a lookup matches canonically equivalent text.
const std::map<std::string, uint16_t>& usAnsiKeyCodes();
// Shifted character -> the unshifted character on the same key.
const std::map<std::string, std::string>& usShiftedKeys();
// Lower-case key name -> key code.
const std::map<std::string, uint16_t>& namedKeyCodes();
inline constexpr uint16_t shiftKeyCode = 56;
// Builds the three tables; called once at start-up.
void buildKeyTables();

// The key that types a character, and whether shift must be held for it.
struct KeyStroke {
  uint16_t code = 0;
  bool shifted = false;
  bool operator==(const KeyStroke&) const = default;
};

// A new event source for this request, or nothing.
std::shared_ptr<EventSource> newEventSource(Platform& platform);

// The key for one user-perceived character; nothing when no key of a US
// layout types it (it is then typed as text).
std::optional<KeyStroke> usKeyStroke(std::string_view character);

// Press and release of one key with the flags set on both (also when 0),
// held 8 ms. False, with nothing posted, when an event cannot be created.
bool postKeyStroke(Platform& platform, const EventSource& source, uint16_t code, uint64_t flags);

// The combined mask of the modifier names (any letter case); nothing when
// any name is unknown. An empty list gives 0.
std::optional<uint64_t> modifierFlags(const std::vector<std::string>& names);

// One key stroke by key code or key name with modifiers. A keyCode, when
// given, wins over the name; one outside 0..65535 fails, and so does a
// stroke the desktop did not take.
bool pressKey(Platform& platform, const std::optional<std::string>& key, std::optional<int64_t> keyCode,
              const std::vector<std::string>& modifiers = {});

// One key stroke with the given flags, held 10 ms: the shortcuts of pasting
// and of file dialogs. True once the desktop has taken it.
bool dc16Key(Platform& platform, uint16_t code, uint64_t flags = 0);

}  // namespace tarnwick
