#pragma once
// How AT-SPI roles and states read as the roles and subroles the handlers
// compare against.

#include <optional>
#include <string>

#include "companion/platform/atspi/messages.h"

namespace tarnwick::atspi {

// What decides an element's role.
struct RoleFacts {
  int role = 0;  // an AtspiRole number
  StateBits states{0, 0};
  int parentRole = -1;         // when known
  bool editableChild = false;  // a combo box with an entry in it
  bool menuChild = false;      // a toggle button that holds a menu
};

// A role and, for some, a subrole.
struct AxRoles {
  std::string role;
  std::optional<std::string> subrole;
};

AxRoles axRolesFor(const RoleFacts& facts);

// Top-level kinds of window (frames, dialogs, file choosers, alerts).
bool isWindowRole(int role);
// Roles whose children are menu items (menus in a bar or a menu).
bool isMenuRole(int role);
// Roles read through the Value interface as a number.
bool isNumericRole(const std::string& axRole);
// Roles whose value is whether they are checked.
bool isCheckedRole(int role);

}  // namespace tarnwick::atspi
