#include "companion/input/keys.h"

#include <limits>

#include "common/unicode.h"

namespace tarnwick {
namespace {

// Dc16 keys are held for 10 ms, apart from the kHoldMicros used by the other strokes.
constexpr uint64_t kDc16HoldMicros = 10000;

// A key-down and key-up pair for one code, created together so that a
// failure leaves nothing to post.
struct KeyEvents {
  Event down;
  Event up;
};

std::optional<KeyEvents> createKeyEvents(Platform& platform, const EventSource& source, uint16_t code) {
  std::optional<Event> down = platform.events.createKeyboardEvent(source, code, true);
  if (!down) return std::nullopt;
  std::optional<Event> up = platform.events.createKeyboardEvent(source, code, false);
  if (!up) return std::nullopt;
  return KeyEvents{*down, *up};
}

// Both events exist before this is called, so a key that goes down is also released. The wait
// blocks the caller for the whole hold.
void postHeld(Platform& platform, const KeyEvents& events, uint64_t holdMicros) {
  platform.events.post(kCGHIDEventTap, events.down);
  platform.clock.sleepMicros(holdMicros);
  platform.events.post(kCGHIDEventTap, events.up);
}

// Names are compared in lower case, and several map to one flag, such as "cmd", "command" and
// "meta".
std::optional<uint64_t> modifierFlag(const std::string& name) {
  static const std::map<std::string, uint64_t> flags = {
      {"cmd", kCGEventFlagMaskCommand},     {"command", kCGEventFlagMaskCommand}, {"meta", kCGEventFlagMaskCommand},
      {"ctrl", kCGEventFlagMaskControl},    {"control", kCGEventFlagMaskControl}, {"alt", kCGEventFlagMaskAlternate},
      {"option", kCGEventFlagMaskAlternate}, {"opt", kCGEventFlagMaskAlternate},  {"shift", kCGEventFlagMaskShift},
      {"fn", kCGEventFlagMaskSecondaryFn}};
  auto it = flags.find(lowerDefault(name));
  if (it == flags.end()) return std::nullopt;
  return it->second;
}

// The pointer refers into the map itself, so it stays good only while the entry does. The tables
// used here are static and are not changed after they are built.
template <typename Map>
const typename Map::mapped_type* find(const Map& map, const std::string& key) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

}  // namespace

// Codes are key positions and follow no alphabetical order: "a" is 0 and "b" is 11. A key of the
// map is a whole character and may have more than one byte, so "\r\n" has its own entry and gives
// the same code 36 as either half.
const std::map<std::string, uint16_t>& usAnsiKeyCodes() {
  // All keys are ASCII, hence already in canonical decomposition.
  static const std::map<std::string, uint16_t> table = {
      {"a", 0},   {"s", 1},   {"d", 2},   {"f", 3},   {"h", 4},   {"g", 5},     {"z", 6},  {"x", 7},  {"c", 8},
      {"v", 9},   {"b", 11},  {"q", 12},  {"w", 13},  {"e", 14},  {"r", 15},    {"y", 16}, {"t", 17}, {"o", 31},
      {"u", 32},  {"i", 34},  {"p", 35},  {"l", 37},  {"j", 38},  {"k", 40},    {"n", 45}, {"m", 46}, {"1", 18},
      {"2", 19},  {"3", 20},  {"4", 21},  {"6", 22},  {"5", 23},  {"9", 25},    {"7", 26}, {"8", 28}, {"0", 29},
      {"=", 24},  {"-", 27},  {"]", 30},  {"[", 33},  {"'", 39},  {";", 41},    {"\\", 42}, {",", 43}, {"/", 44},
      {".", 47},  {"`", 50},  {" ", 49},  {"\t", 48}, {"\n", 36}, {"\r", 36},   {"\r\n", 36}};
  return table;
}

// Values are the unshifted characters, not codes, so each must also be a key of usAnsiKeyCodes or
// the stroke is not found.
const std::map<std::string, std::string>& usShiftedKeys() {
  static const std::map<std::string, std::string> table = {
      {"!", "1"}, {"@", "2"},  {"#", "3"}, {"$", "4"}, {"%", "5"}, {"^", "6"}, {"&", "7"},
      {")", "0"}, {"_", "-"},  {"+", "="}, {"{", "["}, {"}", "]"}, {"|", "\\"}, {"*", "8"},
      {":", ";"}, {"\"", "'"}, {"<", ","}, {">", "."}, {"?", "/"}, {"~", "`"}, {"(", "9"}};
  return table;
}

// Names must be in lower case, because pressKey lowers its input before the lookup. "return" (36)
// and "enter" (76) are different keys, while "delete" and "backspace" share 51.
const std::map<std::string, uint16_t>& namedKeyCodes() {
  static const std::map<std::string, uint16_t> table = {
      {"return", 36},    {"enter", 76},     {"tab", 48},        {"space", 49},     {"delete", 51},
      {"backspace", 51}, {"forward-delete", 117}, {"escape", 53}, {"esc", 53},      {"up", 126},
      {"down", 125},     {"left", 123},     {"right", 124},     {"home", 115},     {"end", 119},
      {"page-up", 116},  {"page-down", 121}, {"f1", 122},       {"f2", 120},       {"f3", 99},
      {"f4", 118},       {"f5", 96},        {"f6", 97},         {"f7", 98},        {"f8", 100},
      {"f9", 101},       {"f10", 109},      {"f11", 103},       {"f12", 111}};
  return table;
}

void buildKeyTables() {
  // The results are dropped on purpose: the first call of each function builds its static table.
  usAnsiKeyCodes();
  usShiftedKeys();
  namedKeyCodes();
}

// The result can be null, and callers must check it before creating events.
std::shared_ptr<EventSource> newEventSource(Platform& platform) {
  return platform.events.createSource(kCGEventSourceStateHIDSystemState);
}

// Tries the plain keys, then the shifted symbols, then the capitals. "!" leads to "1" and so to
// code 18 with shift, and an empty result means that the layout has no such key.
std::optional<KeyStroke> usKeyStroke(std::string_view character) {
  const std::string canonical = nfd(character);
  if (const uint16_t* code = find(usAnsiKeyCodes(), canonical)) return KeyStroke{*code, false};
  if (const std::string* unshifted = find(usShiftedKeys(), canonical)) {
    if (const uint16_t* code = find(usAnsiKeyCodes(), *unshifted)) return KeyStroke{*code, true};
  }
  // Capitals are in neither table. The original character is tested here, not its decomposed form,
  // so only a single ASCII byte passes: "Q" becomes "q", code 12 with shift.
  if (character.size() == 1 && character[0] >= 'A' && character[0] <= 'Z') {
    const std::string lower(1, static_cast<char>(character[0] - 'A' + 'a'));
    if (const uint16_t* code = find(usAnsiKeyCodes(), lower)) return KeyStroke{*code, true};
  }
  return std::nullopt;
}

bool postKeyStroke(Platform& platform, const EventSource& source, uint16_t code, uint64_t flags) {
  std::optional<KeyEvents> events = createKeyEvents(platform, source, code);
  if (!events) return false;
  // The flags are written even when they are zero, so the stroke carries exactly what the caller
  // passed.
  events->down.flags = flags;
  events->up.flags = flags;
  postHeld(platform, *events, kHoldMicros);
  return true;
}

// An empty list gives 0, which is a valid mask and not a failure. Repeated names or synonyms do no
// harm because the flags are combined with OR, but one unknown name rejects the whole list.
std::optional<uint64_t> modifierFlags(const std::vector<std::string>& names) {
  uint64_t mask = 0;
  for (const std::string& name : names) {
    std::optional<uint64_t> flag = modifierFlag(name);
    if (!flag) return std::nullopt;
    mask |= *flag;
  }
  return mask;
}

bool pressKey(Platform& platform, const std::optional<std::string>& key, std::optional<int64_t> keyCode,
              const std::vector<std::string>& modifiers) {
  std::shared_ptr<EventSource> source = newEventSource(platform);
  if (!source) return false;
  std::optional<uint64_t> mask = modifierFlags(modifiers);
  if (!mask) return false;
  uint16_t code = 0;
  if (keyCode) {
    // A code that does not fit the 16-bit key code is no key at all.
    if (*keyCode < 0 || *keyCode > std::numeric_limits<uint16_t>::max()) return false;
    code = static_cast<uint16_t>(*keyCode);
  } else {
    // Single characters are deliberately not looked up: only names are.
    const uint16_t* named = key ? find(namedKeyCodes(), lowerDefault(*key)) : nullptr;
    if (!named) return false;
    code = *named;
  }
  std::optional<KeyEvents> events = createKeyEvents(platform, *source, code);
  if (!events) return false;
  // Without modifiers the events keep the flags they were created with.
  if (*mask != 0) {
    events->down.flags = *mask;
    events->up.flags = *mask;
  }
  postHeld(platform, *events, kHoldMicros);
  return platform.events.confirmPosted();
}

bool dc16Key(Platform& platform, uint16_t code, uint64_t flags) {
  std::shared_ptr<EventSource> source = newEventSource(platform);
  if (!source) return false;
  std::optional<KeyEvents> events = createKeyEvents(platform, *source, code);
  if (!events) return false;
  events->down.flags = flags;
  events->up.flags = flags;
  postHeld(platform, *events, kDc16HoldMicros);
  return platform.events.confirmPosted();
}

}  // namespace tarnwick
