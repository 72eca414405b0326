/*
 * Lets text be typed by binding Unicode keysyms to keycodes that have none. The constructor scans
 * the server's mapping for such spares; keycodeFor reuses a binding or rebinds the spare unused
 * for longest, and pressed records the time that can delay that rebinding. A counter shared by the
 * whole process announces replaced keymaps, and each object compares it with the value it last saw
 * before a lookup. The destructor clears the bindings still in place.
 */
#include "companion/platform/x11/text_keys.h"

#include <algorithm>
#include <atomic>

namespace tarnwick::x11 {
namespace {

// A client may translate a key press with the keymap of the moment it reads
// the event: a keycode is rebound only this long after its last press.
constexpr int64_t kRebindAfterPressNanos = 50'000'000;

// How many times the keymap was replaced as a whole in this process.
std::atomic<uint64_t> replacedKeymaps{0};

}  // namespace

bool isTextBinding(const std::vector<uint32_t>& keysyms) {
  // The size test comes first because both levels are indexed; {0x1000416, 0x1000416, 0, 0}
  // qualifies.
  if (keysyms.size() < 2 || keysyms[0] < 0x1000000u || keysyms[1] != keysyms[0]) return false;
  return std::all_of(keysyms.begin() + 2, keysyms.end(), [](uint32_t s) { return s == 0; });
}

TextKeys::TextKeys(Connection& connection, Clock& clock)
    : connection_(connection), clock_(clock), keymapsSeen_(replacedKeymaps.load()) {
  findSpares();
}

void TextKeys::keymapReplaced() { ++replacedKeymaps; }

TextKeys::~TextKeys() {
  if (!connection_.alive()) return;
  for (const Spare& spare : spares_) {
    // Keysym 0 leaves the keycode empty, so a later scan finds it as a spare again.
    if (spare.scalar) bind(spare.keycode, 0);
  }
  connection_.sync("putting back the spare keycodes");
}

void TextKeys::findSpares() {
  xcb_connection_t* c = connection_.xcb();
  const xcb_setup_t* setup = xcb_get_setup(c);
  uint8_t first = setup->min_keycode;
  // Keycodes 8 to 255 make 248, which still fits the byte.
  uint8_t count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
  auto reply = ownReply(xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, first, count), nullptr));
  if (!reply) return;
  int perKey = reply->keysyms_per_keycode;
  const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(reply.get());
  int total = xcb_get_keyboard_mapping_keysyms_length(reply.get());
  // Also bounded by the reply's length, so a short reply ends the scan instead of being read past
  // its end.
  for (int key = 0; key < count && (key + 1) * perKey <= total; ++key) {
    std::vector<uint32_t> syms(keysyms + key * perKey, keysyms + (key + 1) * perKey);
    bool empty = std::all_of(syms.begin(), syms.end(), [](uint32_t s) { return s == 0; });
    bool leftOver = isTextBinding(syms);
    if (!empty && !leftOver) continue;
    uint8_t keycode = static_cast<uint8_t>(first + key);
    // Bindings left by an earlier run are cleared at start-up.
    if (leftOver) bind(keycode, 0);
    spares_.push_back(Spare{keycode, std::nullopt, 0, 0});
  }
}

bool TextKeys::bind(uint8_t keycode, uint32_t keysym) {
  // Both levels, so that a held shift types the same character.
  xcb_keysym_t syms[2] = {keysym, keysym};
  xcb_change_keyboard_mapping(connection_.xcb(), 1, keycode, 2, syms);
  ++keymapChanges_;
  // Success means only that the request was flushed; no reply from the server is awaited.
  return connection_.flush("xcb_change_keyboard_mapping");
}

std::optional<uint8_t> TextKeys::keycodeFor(char32_t scalar) {
  if (keymapsSeen_ != replacedKeymaps.load() && connection_.alive()) {
    // The counter is stored before the scan, so a replacement during the scan still differs at the
    // next lookup.
    keymapsSeen_ = replacedKeymaps.load();
    spares_.clear();
    findSpares();
  }
  if (spares_.empty() || !connection_.alive()) return std::nullopt;
  int64_t now = clock_.monotonicNanos();
  for (Spare& spare : spares_) {
    // An unbound spare holds no scalar and so never matches.
    if (spare.scalar == scalar) {
      spare.lastUsedNanos = now;
      return spare.keycode;
    }
  }
  // Spares never used have time 0 and are taken first, in keycode order, before any binding is
  // given up.
  auto oldest = std::min_element(spares_.begin(), spares_.end(), [](const Spare& a, const Spare& b) {
    return a.lastUsedNanos < b.lastUsedNanos;
  });
  int64_t sincePress = now - oldest->lastPressNanos;
  // A last press of 0 means never pressed. After a press 20 ms ago this sleeps the remaining 30000
  // microseconds.
  if (oldest->lastPressNanos != 0 && sincePress < kRebindAfterPressNanos) {
    clock_.sleepMicros(static_cast<uint64_t>((kRebindAfterPressNanos - sincePress) / 1000));
  }
  if (!bind(oldest->keycode, unicodeKeysym(scalar))) return std::nullopt;
  oldest->scalar = scalar;
  // Read again, since the sleep may have made `now` stale.
  oldest->lastUsedNanos = clock_.monotonicNanos();
  return oldest->keycode;
}

void TextKeys::pressed(uint8_t keycode) {
  int64_t now = clock_.monotonicNanos();
  for (Spare& spare : spares_) {
    // An ordinary key's code matches no spare and changes nothing.
    if (spare.keycode == keycode) spare.lastPressNanos = spare.lastUsedNanos = now;
  }
}

}  // namespace tarnwick::x11
