#pragma once
// Steering an open or save dialog of the frontmost application to a path
// through its go-to-folder field.

#include <optional>
#include <set>
#include <string>
#include <utility>

#include "common/json.h"
#include "companion/platform/platform.h"

namespace tarnwick {

// Runs {"path": text}; always a result object.
Json fileDialog(Platform& platform, const Json* params);

// The dialog of the application's focused window and its kind: the first
// sheet of the window ("sheet"), or the window itself ("window") when it
// is a dialog; either must hold a file browser.
std::optional<std::pair<Element, std::string>> dc16FileDialog(Accessibility& ax, const Element& application);

// Whether an element with one of the roles is among the first budget
// elements of a breadth-first walk from root (root included).
bool dc16Contains(Accessibility& ax, const Element& root, const std::set<std::string>& roles, long budget);

// The application's focused element when it is a text field; else null.
Element dc16FocusedTextField(Accessibility& ax, const Element& application);

}  // namespace tarnwick
