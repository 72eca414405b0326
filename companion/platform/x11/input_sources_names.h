#pragma once
// Keyboard layouts as an X server is told of them: the configuration it
// was given (_XKB_RULES_NAMES) and the names of the keymap components it
// loads. The identifiers themselves are those of every Linux desktop.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "companion/platform/linux/layout_names.h"

namespace tarnwick::x11 {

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

// The configured layouts' identifiers, one per group, at most kMostLayouts.
std::vector<std::string> configuredLayoutIds(const RulesNames& names);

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
