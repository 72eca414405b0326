#pragma once
// Reading the companion's own replies in the live tests: the pieces that
// several test programs look up the same way.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/live/harness/rect.h"

namespace tarnwick::live {

// The first element of an "ax-tree" reply with the role and title, or
// nothing.
inline const nlohmann::json* treeElement(const nlohmann::json& tree, const std::string& role,
                                         const std::string& title) {
  if (!tree.contains("elements") || !tree["elements"].is_array()) return nullptr;
  for (const nlohmann::json& e : tree["elements"])
    if (e.value("role", "") == role && e.value("title", "") == title) return &e;
  return nullptr;
}

// The middle of an element's frame, as "click" takes it.
inline nlohmann::json centreOf(const nlohmann::json& element) {
  const nlohmann::json& f = element["frame"];
  return {{"x", f.value("x", 0.0) + f.value("w", 0.0) / 2}, {"y", f.value("y", 0.0) + f.value("h", 0.0) / 2}};
}

// The bounds a "windows-list" reply gives the window, or nothing when it
// does not list it.
inline std::optional<Rect> listedBounds(const nlohmann::json& windowsList, int64_t windowId) {
  if (!windowsList.contains("windows") || !windowsList["windows"].is_array()) return std::nullopt;
  for (const nlohmann::json& w : windowsList["windows"])
    if (w.value("windowId", int64_t{0}) == windowId)
      return Rect{w.value("x", int64_t{0}), w.value("y", int64_t{0}), w.value("w", int64_t{0}), w.value("h", int64_t{0})};
  return std::nullopt;
}

}  // namespace tarnwick::live
