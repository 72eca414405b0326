/*
 * Compiles layout names into an XKB keymap and types characters the layouts lack by binding them
 * to keys without symbols. Building runs in a fixed order: check the names, compile them,
 * serialise the result to text, compile that text again, then collect the spare keys. The text of
 * the layouts alone is kept unchanged, and each new binding inserts the lines of all bound spares
 * into a copy of it and recompiles. Lookups read the compiled keymap, so they find bound spares
 * like ordinary keys.
 */
#include "companion/platform/wayland/keymap.h"

#include <algorithm>

namespace tarnwick::wayland {
namespace {

// The highest keycode a character is bound to: clients that still think in
// X11 terms take keycodes in one byte.
constexpr uint32_t kHighestSpare = 255;

// "us(dvorak)" → layout "us", variant "dvorak".
void splitId(const std::string& id, std::string& layout, std::string& variant) {
  // In "us(dvorak)" the parenthesis is at 2 and the size is 10, so the variant is the 10 - 2 - 2 =
  // 6 characters from position 3.
  size_t open = id.find('(');
  if (open == std::string::npos || id.back() != ')') {
    layout = id;
    variant.clear();
    return;
  }
  layout = id.substr(0, open);
  variant = id.substr(open + 1, id.size() - open - 2);
}

// Empty parts keep their place: the variants of "us" and "de(neo)" join to ",neo", so the second
// variant still belongs to the second layout.
std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) text += (i ? "," : "") + parts[i];
  return text;
}

// Whether an identifier can only name a layout: letters, digits and the
// few marks XKB names use, so that nothing else reaches the rules.
bool plainId(const std::string& id) {
  // An empty name is refused, as it would leave a gap in the layout list.
  if (id.empty() || id.size() > 64) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    // A comma must stay out above all: in the joined list it would split one identifier into two
    // layouts and shift the groups after it.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '(' || c == ')';
  });
}

// The keysym of a character a key can carry; none for surrogates, code
// points past Unicode, noncharacters and control characters without a key.
xkb_keysym_t keysymOf(char32_t scalar) {
  bool surrogate = scalar >= 0xD800 && scalar <= 0xDFFF;
  // The mask ignores the plane, so it catches the last two code points of each one: U+FFFE and
  // U+FFFF, but also U+1FFFE and U+1FFFF.
  bool nonCharacter = (scalar >= 0xFDD0 && scalar <= 0xFDEF) || (scalar & 0xFFFE) == 0xFFFE;
  if (surrogate || nonCharacter || scalar > 0x10FFFF) return XKB_KEY_NoSymbol;
  xkb_keysym_t keysym = xkb_utf32_to_keysym(scalar);
  bool control = scalar < 0x20 || (scalar >= 0x7F && scalar < 0xA0);
  // A control character is only typed by a key of its own (Return, Tab...).
  if (control && keysym == 0x1000000u + scalar) return XKB_KEY_NoSymbol;
  return keysym;
}

}  // namespace

std::unique_ptr<Keymap> Keymap::build(const std::vector<std::string>& layoutIds) {
  if (layoutIds.empty() || layoutIds.size() > kMostGroups) return nullptr;
  if (!std::all_of(layoutIds.begin(), layoutIds.end(), plainId)) return nullptr;
  // XKB would otherwise fill names left null, such as the options below, from environment
  // variables.
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
  if (!context) return nullptr;
  // From here the object owns the context, so the early returns below release it.
  std::unique_ptr<Keymap> keymap(new Keymap(context, layoutIds));
  std::vector<std::string> layouts, variants;
  for (const std::string& id : layoutIds) {
    std::string layout, variant;
    splitId(id, layout, variant);
    layouts.push_back(layout);
    variants.push_back(variant);
  }
  std::string layoutList = joined(layouts), variantList = joined(variants);
  // XKB pairs the two lists by position, which makes the index in layoutIds the group number. The
  // strings behind these pointers must live until the compile call returns.
  xkb_rule_names names{"evdev", "pc105", layoutList.c_str(), variantList.c_str(), nullptr};
  xkb_keymap* base = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (!base) return nullptr;
  // XKB allocates this string with malloc and leaves it to the caller, hence the free below.
  char* text = xkb_keymap_get_as_string(base, XKB_KEYMAP_FORMAT_TEXT_V1);
  xkb_keymap_unref(base);
  if (!text) return nullptr;
  keymap->baseText_ = text;
  free(text);
  if (!keymap->compile(keymap->baseText_)) return nullptr;
  keymap->text_ = keymap->baseText_;
  // Must run before the first binding: a bound key has a layout and would no longer count as
  // spare.
  keymap->findSpares();
  return keymap;
}

Keymap::~Keymap() {
  if (keymap_) xkb_keymap_unref(keymap_);
  xkb_context_unref(context_);
}

// Replaces the current keymap only once the new one has compiled, so a failure leaves the old one
// in use. Success drops this object's reference to the old keymap, so a pointer taken from
// compiled() earlier must not be relied on afterwards.
bool Keymap::compile(const std::string& text) {
  xkb_keymap* compiled =
      xkb_keymap_new_from_string(context_, text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (!compiled) return false;
  if (keymap_) xkb_keymap_unref(keymap_);
  keymap_ = compiled;
  return true;
}

void Keymap::findSpares() {
  uint32_t last = std::min<uint32_t>(xkb_keymap_max_keycode(keymap_), kHighestSpare);
  for (uint32_t keycode = xkb_keymap_min_keycode(keymap_); keycode <= last; ++keycode) {
    const char* name = xkb_keymap_key_get_name(keymap_, keycode);
    // The name is copied into the Spare because XKB's string belongs to a keymap that the next
    // binding replaces.
    if (name && xkb_keymap_num_layouts_for_key(keymap_, keycode) == 0) spares_.push_back(Spare{keycode, name, {}, 0});
  }
}

// Prefers the lowest level over all keys, and among equal levels the lowest keycode. With 2 groups
// in a key, group 3 looks at its layout 1.
std::optional<KeyPlace> Keymap::find(char32_t scalar, uint32_t group) const {
  xkb_keysym_t wanted = keysymOf(scalar);
  if (wanted == XKB_KEY_NoSymbol) return std::nullopt;
  std::optional<KeyPlace> best;
  xkb_level_index_t bestLevel = 0;
  for (uint32_t keycode = xkb_keymap_min_keycode(keymap_); keycode <= xkb_keymap_max_keycode(keymap_); ++keycode) {
    xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap_, keycode);
    if (layouts == 0) continue;
    // A key with fewer groups than the keymap repeats them.
    xkb_layout_index_t layout = group % layouts;
    xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap_, keycode, layout);
    // Once a key is found, later keys are searched only below its level: after a hit on level 2,
    // just levels 0 and 1 still matter. The same test ends the loop on the key that was just
    // found.
    for (xkb_level_index_t level = 0; level < levels && (!best || level < bestLevel); ++level) {
      const xkb_keysym_t* syms = nullptr;
      // A level that yields several keysyms at once is passed over, since it would type more than
      // the wanted character.
      if (xkb_keymap_key_get_syms_by_level(keymap_, keycode, layout, level, &syms) != 1 || syms[0] != wanted) continue;
      xkb_mod_mask_t masks[4];
      size_t count = xkb_keymap_key_get_mods_for_level(keymap_, keycode, layout, level, masks, 4);
      // Without a modifier mask there is no known way to reach the level; with several, the first
      // is taken.
      if (count == 0) continue;
      best = KeyPlace{keycode, masks[0]};
      bestLevel = level;
    }
    // No key can beat level 0, so the search ends.
    if (best && bestLevel == 0) break;
  }
  return best;
}

// Does not look for an existing binding, so a character already bound would take a second spare;
// callers should try find first. Unused spares have lastUsed 0 and the clock hands out values from
// 1, so they go before any used one, in keycode order.
std::optional<uint32_t> Keymap::bindSpare(char32_t scalar) {
  if (spares_.empty() || keysymOf(scalar) == XKB_KEY_NoSymbol) return std::nullopt;
  auto oldest = std::min_element(spares_.begin(), spares_.end(),
                                 [](const Spare& a, const Spare& b) { return a.lastUsed < b.lastUsed; });
  // Kept to undo the change: if the new text does not compile, the spare gets its old character
  // and age back, and the text and keymap are still the old ones.
  Spare before = *oldest;
  oldest->scalar = scalar;
  oldest->lastUsed = ++clock_;
  std::string text = withBindings();
  if (!compile(text)) {
    *oldest = before;
    return std::nullopt;
  }
  text_ = std::move(text);
  return oldest->keycode;
}

// Lookups do not count as use, so a caller has to report it here; keycodes that are not spares are
// ignored.
void Keymap::used(uint32_t keycode) {
  for (Spare& spare : spares_)
    if (spare.keycode == keycode) spare.lastUsed = ++clock_;
}

// Starts from the unbound text each time, so a rebound spare leaves no line for its former
// character.
std::string Keymap::withBindings() const {
  // The symbols section is the last one: its end is the second to last "};".
  size_t end = baseText_.rfind("};");
  // Searching from end - 1 skips the closing mark just found; the test for 0 keeps that
  // subtraction from wrapping around.
  size_t symbolsEnd = end == std::string::npos || end == 0 ? std::string::npos : baseText_.rfind("};", end - 1);
  if (symbolsEnd == std::string::npos) return baseText_;
  std::string lines;
  for (const Spare& spare : spares_) {
    if (!spare.scalar) continue;
    char name[64];
    // XKB's own name for the keysym goes into the text; 日, for example, is written as U65E5.
    if (xkb_keysym_get_name(keysymOf(*spare.scalar), name, sizeof name) <= 0) continue;
    lines += "\tkey <" + spare.name + "> { [ " + name + " ] };\n";
  }
  std::string text = baseText_;
  text.insert(symbolsEnd, lines);
  return text;
}

// Checks the lowercase letters only. A spare bound to a letter counts as well, so the answer can
// change after bindSpare.
bool Keymap::typesAsciiLetters(uint32_t group) const {
  for (char32_t letter = U'a'; letter <= U'z'; ++letter) {
    std::optional<KeyPlace> place = find(letter, group);
    if (!place || place->modifiers != 0) return false;
  }
  return true;
}

// Index 2 gives the mask 4. An unknown name gives 0, which adds nothing when combined with other
// masks.
uint32_t Keymap::modifierMask(const char* name) const {
  xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap_, name);
  return index == XKB_MOD_INVALID ? 0 : 1u << index;
}

}  // namespace tarnwick::wayland
