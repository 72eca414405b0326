#pragma once
// What the project's GNOME Shell extension reports, read from its JSON
// answers: the windows front first and the keyboard layouts.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "companion/platform/geometry.h"

namespace tarnwick::gnome {

// One window as the shell knows it.
struct ShellWindow {
  uint32_t id = 0;  // the shell's stable sequence number
  int32_t pid = 0;  // 0 when unknown
  std::optional<std::string> appId;     // the shell's application id
  std::optional<std::string> gtkAppId;  // the toolkit's application id
  std::optional<std::string> wmClass;
  std::string title;
  Rect frame;   // with the decorations, in screen pixels
  Rect buffer;  // the surface, its shadow included
  int type = 0;  // the window manager's window type
  bool minimized = false;
  bool focused = false;
  bool onCurrentWorkspace = false;
  bool clientDecorated = false;
};

// One keyboard layout (input source) of the shell.
struct ShellLayout {
  uint32_t index = 0;
  std::string type;  // "xkb" or "ibus"
  std::string id;    // the shell's form: "us", "de+nodeadkeys"
  std::string name;
  bool active = false;
};

// The windows of a ListWindows answer, in its order; nothing when the
// answer is not a list. Entries that are not windows are left out.
std::optional<std::vector<ShellWindow>> parseShellWindows(const std::string& json);
// The layouts of a ListLayouts answer; nothing when it is not a list.
std::optional<std::vector<ShellLayout>> parseShellLayouts(const std::string& json);

// A window type's layer in the window list (as on X11), and whether it is
// part of the desktop itself.
int layerOfWindowType(int type);
bool isDesktopWindowType(int type);

// Layout identifiers: the shell's "de+nodeadkeys" is XKB's "de(nodeadkeys)".
std::string xkbLayoutId(const std::string& shellId);
std::string shellLayoutId(const std::string& xkbId);

}  // namespace tarnwick::gnome
