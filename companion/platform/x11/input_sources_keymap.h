#pragma once
// Adding a layout to the keyboard as a new XKB group.

#include <xcb/xcb.h>

#include <string>

#include "companion/platform/x11/connection.h"
#include "companion/platform/x11/input_sources_names.h"

namespace tarnwick::x11 {

// Rebuilds the core keyboard's keymap by name, from its current components
// with the layout `id` added as the group after the configured ones, and
// records the new layout list in _XKB_RULES_NAMES (`rulesNamesAtom`). True
// when the server loaded the new keymap. The spare keycodes' bindings are
// gone afterwards.
bool addLayoutGroup(Connection& connection, xcb_atom_t rulesNamesAtom, RulesNames names, const std::string& id);

}  // namespace tarnwick::x11
