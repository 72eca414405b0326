#pragma once
// Keyboard layouts by name: the configuration the server was given
// (_XKB_RULES_NAMES), the layouts the rules know of, and the identifiers the
// input-source service gives them ("us", "de", "us(dvorak)").

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::x11 {

// XKB has at most this many groups, so at most this many layouts.
inline constexpr size_t kMostLayouts = 4;

// The root's _XKB_RULES_NAMES: rules, model, layouts, variants, options.
struct RulesNames {
  std::string rules, model, options;
  std::vector<std::string> layouts;   // one per group
  std::vector<std::string> variants;  // as many as layouts; "" for none
};

// The property's NUL-separated strings; nothing when fewer than three
// (rules, model, layout) are there.
std::optional<RulesNames> parseRulesNames(std::string_view bytes);
// Back into the property's bytes.
std::string formatRulesNames(const RulesNames& names);

// "us" or "us(dvorak)".
std::string layoutId(const std::string& layout, const std::string& variant);
// The layout and variant of an identifier ("us(dvorak)" → "us", "dvorak").
std::pair<std::string, std::string> splitLayoutId(const std::string& id);
// The configured layouts' identifiers, one per group, at most kMostLayouts.
std::vector<std::string> configuredLayoutIds(const RulesNames& names);

// The layouts that type every ASCII character where the US layout types it,
// in order of preference: "us", and the variants of it that differ only on
// the AltGr levels. Variants with dead keys on the plain levels ("intl") or
// another arrangement of the letters ("dvorak", "colemak") are not among them.
std::vector<std::string> usLayoutIds();

// The identifiers of every layout and variant a rules list file (evdev.lst)
// names. Lines are read up to a bound; anything unexpected is skipped.
std::vector<std::string> parseInstalledLayouts(std::string_view lst);

// A keymap's symbols component with a layout added as the group after
// `groups` others: "pc+us+inet(evdev)" → "pc+us+inet(evdev)+de(nodeadkeys):2".
std::string symbolsWithLayout(const std::string& symbols, const std::string& id, size_t groups);
// The names of a keymap's components, as the server loads them by name.
struct KeymapComponents {
  std::string keycodes, types, compat, symbols, geometry;
};
// The variable part of a request for a keymap by its component names: a
// length byte and the bytes of each name (an empty keymap name first),
// padded to four bytes; nothing when a name is too long to send.
std::optional<std::string> componentNamesBody(const KeymapComponents& components);

}  // namespace tarnwick::x11
