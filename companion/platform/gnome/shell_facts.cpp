#include "companion/platform/gnome/shell_facts.h"

#include <cmath>
#include <limits>

#include "common/json.h"
#include "companion/platform/linux/window_layers.h"

namespace tarnwick::gnome {
namespace {

// The window manager's window types, by number, with their X11 names.
constexpr const char* kWindowTypeNames[] = {"NORMAL",       "DESKTOP",       "DOCK",       "DIALOG",
                                            "MODAL_DIALOG", "TOOLBAR",       "MENU",       "UTILITY",
                                            "SPLASHSCREEN", "DROPDOWN_MENU", "POPUP_MENU", "TOOLTIP",
                                            "NOTIFICATION", "COMBO",         "DND",        "OVERRIDE_OTHER"};
// The last index of the table above and the upper bound for types in windowOf() and
// layerOfWindowType(); it must move with the table.
constexpr int kOverrideOther = 15;

// A missing key, null and a number all give nothing, while an empty string is kept as a value.
std::optional<std::string> optionalText(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Only a JSON true counts; 1 or "true" reads as false.
bool flag(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

// A whole number that fits; nothing otherwise.
std::optional<int64_t> whole(const Json& object, const char* key, int64_t least, int64_t most) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  // Read as a double, so 7.0 is accepted as 7. The limits passed in this file are all exact in a
  // double. The range test has to precede the cast, since converting an out-of-range double to an
  // integer is undefined.
  double v = it->get<double>();
  if (!std::isfinite(v) || v != std::floor(v) || v < static_cast<double>(least) || v > static_cast<double>(most)) {
    return std::nullopt;
  }
  return static_cast<int64_t>(v);
}

Rect rectOf(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_object()) return {};
  // A value beyond 16777216 is not clamped but becomes 0, like an unreadable one; each member
  // falls back on its own.
  constexpr int64_t kFar = 1 << 24;
  auto at = [&](const char* name, int64_t least) {
    return static_cast<double>(whole(*it, name, least, kFar).value_or(0));
  };
  return {{at("x", -kFar), at("y", -kFar)}, {at("width", 0), at("height", 0)}};
}

std::optional<ShellWindow> windowOf(const Json& entry) {
  if (!entry.is_object()) return std::nullopt;
  // Starts at 1, so an id of 0 drops the window.
  std::optional<int64_t> id = whole(entry, "id", 1, std::numeric_limits<uint32_t>::max());
  if (!id) return std::nullopt;
  ShellWindow w;
  w.id = static_cast<uint32_t>(*id);
  w.pid = static_cast<int32_t>(whole(entry, "pid", 0, std::numeric_limits<int32_t>::max()).value_or(0));
  w.appId = optionalText(entry, "appId");
  w.gtkAppId = optionalText(entry, "gtkAppId");
  w.wmClass = optionalText(entry, "wmClass");
  w.title = optionalText(entry, "title").value_or("");
  w.frame = rectOf(entry, "frame");
  w.buffer = rectOf(entry, "buffer");
  // Type 99 becomes 0, a normal window, so a stored type is always a valid index into
  // kWindowTypeNames.
  w.type = static_cast<int>(whole(entry, "type", 0, kOverrideOther).value_or(0));
  w.minimized = flag(entry, "minimized");
  w.focused = flag(entry, "focused");
  w.onCurrentWorkspace = flag(entry, "onCurrentWorkspace");
  w.clientDecorated = flag(entry, "clientDecorated");
  return w;
}

// Needs an index, where 0 is valid, and a non-empty id. A missing type becomes "xkb" and a missing
// name repeats the id.
std::optional<ShellLayout> layoutOf(const Json& entry) {
  if (!entry.is_object()) return std::nullopt;
  std::optional<int64_t> index = whole(entry, "index", 0, std::numeric_limits<uint32_t>::max());
  std::optional<std::string> id = optionalText(entry, "id");
  if (!index || !id || id->empty()) return std::nullopt;
  return ShellLayout{static_cast<uint32_t>(*index), optionalText(entry, "type").value_or("xkb"), *id,
                     optionalText(entry, "name").value_or(*id), flag(entry, "active")};
}

// Keeps the order of the array and skips entries the reader refuses. An empty array gives an empty
// list, which callers can tell from a failed parse.
template <typename T, typename Read>
std::optional<std::vector<T>> listOf(const std::string& json, Read read) {
  std::optional<Json> parsed = parseJson(json);
  if (!parsed || !parsed->is_array()) return std::nullopt;
  std::vector<T> out;
  for (const Json& entry : *parsed) {
    if (std::optional<T> item = read(entry)) out.push_back(std::move(*item));
  }
  return out;
}

}  // namespace

std::optional<std::vector<ShellWindow>> parseShellWindows(const std::string& json) {
  return listOf<ShellWindow>(json, windowOf);
}

std::optional<std::vector<ShellLayout>> parseShellLayouts(const std::string& json) {
  return listOf<ShellLayout>(json, layoutOf);
}

int layerOfWindowType(int type) {
  if (type < 0 || type > kOverrideOther) return linux::kNormalLayer;
  return linux::layerFor(kWindowTypeNames[type], type == kOverrideOther);
}

bool isDesktopWindowType(int type) { return type == 1; }

// Splits at the first plus; an id without one has no variant and is returned unchanged.
std::string xkbLayoutId(const std::string& shellId) {
  size_t plus = shellId.find('+');
  if (plus == std::string::npos) return shellId;
  return shellId.substr(0, plus) + "(" + shellId.substr(plus + 1) + ")";
}

// For "de(nodeadkeys)", open is 2 and the variant is 14 - 2 - 2 = 10 characters long. back() is
// reached only after a bracket was found, so the string is not empty there. Without a closing
// bracket at the end the id is returned as it is.
std::string shellLayoutId(const std::string& xkbId) {
  size_t open = xkbId.find('(');
  if (open == std::string::npos || xkbId.back() != ')') return xkbId;
  return xkbId.substr(0, open) + "+" + xkbId.substr(open + 1, xkbId.size() - open - 2);
}

}  // namespace tarnwick::gnome
