#include "companion/platform/atspi/roles.h"

#include <atspi/atspi-constants.h>

#include <map>

namespace tarnwick::atspi {
namespace {

// Roles that read the same whatever the states.
const std::map<int, const char*>& plainRoles() {
  // Built on the first call and shared from then on. Window roles and those in the switch of
  // axRolesFor() are settled before the lookup, so an entry for one of them here would have no
  // effect there.
  static const std::map<int, const char*> roles = {
      {ATSPI_ROLE_PUSH_BUTTON, "AXButton"},
      {ATSPI_ROLE_PUSH_BUTTON_MENU, "AXMenuButton"},
      {ATSPI_ROLE_CHECK_BOX, "AXCheckBox"},
      {ATSPI_ROLE_RADIO_BUTTON, "AXRadioButton"},
      {ATSPI_ROLE_ENTRY, "AXTextField"},
      {ATSPI_ROLE_PASSWORD_TEXT, "AXSecureTextField"},
      {ATSPI_ROLE_SLIDER, "AXSlider"},
      {ATSPI_ROLE_SPIN_BUTTON, "AXIncrementor"},
      {ATSPI_ROLE_LINK, "AXLink"},
      {ATSPI_ROLE_TABLE_CELL, "AXCell"},
      {ATSPI_ROLE_TABLE_ROW, "AXRow"},
      {ATSPI_ROLE_LIST_ITEM, "AXRow"},
      {ATSPI_ROLE_TREE_ITEM, "AXRow"},
      {ATSPI_ROLE_TREE_TABLE, "AXOutline"},
      {ATSPI_ROLE_TREE, "AXOutline"},
      {ATSPI_ROLE_TABLE, "AXTable"},
      {ATSPI_ROLE_LIST, "AXList"},
      {ATSPI_ROLE_LIST_BOX, "AXList"},
      {ATSPI_ROLE_MENU_BAR, "AXMenuBar"},
      {ATSPI_ROLE_MENU_ITEM, "AXMenuItem"},
      {ATSPI_ROLE_CHECK_MENU_ITEM, "AXMenuItem"},
      {ATSPI_ROLE_RADIO_MENU_ITEM, "AXMenuItem"},
      {ATSPI_ROLE_TEAROFF_MENU_ITEM, "AXMenuItem"},
      {ATSPI_ROLE_POPUP_MENU, "AXMenu"},
      {ATSPI_ROLE_PAGE_TAB, "AXTab"},
      {ATSPI_ROLE_PAGE_TAB_LIST, "AXTabGroup"},
      {ATSPI_ROLE_SCROLL_BAR, "AXScrollBar"},
      {ATSPI_ROLE_SCROLL_PANE, "AXScrollArea"},
      {ATSPI_ROLE_PROGRESS_BAR, "AXProgressIndicator"},
      {ATSPI_ROLE_LEVEL_BAR, "AXLevelIndicator"},
      {ATSPI_ROLE_LABEL, "AXStaticText"},
      {ATSPI_ROLE_STATIC, "AXStaticText"},
      {ATSPI_ROLE_CAPTION, "AXStaticText"},
      {ATSPI_ROLE_HEADING, "AXHeading"},
      {ATSPI_ROLE_IMAGE, "AXImage"},
      {ATSPI_ROLE_ICON, "AXImage"},
      {ATSPI_ROLE_ANIMATION, "AXImage"},
      {ATSPI_ROLE_TOOL_BAR, "AXToolbar"},
      {ATSPI_ROLE_SPLIT_PANE, "AXSplitGroup"},
      {ATSPI_ROLE_SEPARATOR, "AXSplitter"},
      {ATSPI_ROLE_DATE_EDITOR, "AXDateField"},
      {ATSPI_ROLE_TOOL_TIP, "AXHelpTag"},
      {ATSPI_ROLE_APPLICATION, "AXApplication"},
      {ATSPI_ROLE_PANEL, "AXGroup"},
      {ATSPI_ROLE_FILLER, "AXGroup"},
      {ATSPI_ROLE_SECTION, "AXGroup"},
      {ATSPI_ROLE_FORM, "AXGroup"},
      {ATSPI_ROLE_GROUPING, "AXGroup"},
      {ATSPI_ROLE_VIEWPORT, "AXGroup"},
      {ATSPI_ROLE_STATUS_BAR, "AXGroup"},
      {ATSPI_ROLE_INFO_BAR, "AXGroup"},
      {ATSPI_ROLE_INTERNAL_FRAME, "AXGroup"},
      {ATSPI_ROLE_ROOT_PANE, "AXGroup"},
      {ATSPI_ROLE_LAYERED_PANE, "AXGroup"},
      {ATSPI_ROLE_CANVAS, "AXGroup"},
      {ATSPI_ROLE_DRAWING_AREA, "AXGroup"},
      {ATSPI_ROLE_NOTIFICATION, "AXGroup"},
      {ATSPI_ROLE_PARAGRAPH, "AXGroup"},
  };
  return roles;
}

bool has(const RoleFacts& facts, int state) { return hasState(facts.states, state); }

}  // namespace

// Looks at the number alone, so a file chooser embedded in a window counts here although
// axRolesFor() calls it an AXGroup. Objects::prefetch() reads the whole tree below any object this
// accepts, so adding a role makes reading its children cost more calls.
bool isWindowRole(int role) {
  return role == ATSPI_ROLE_FRAME || role == ATSPI_ROLE_DIALOG || role == ATSPI_ROLE_FILE_CHOOSER ||
         role == ATSPI_ROLE_ALERT || role == ATSPI_ROLE_WINDOW || role == ATSPI_ROLE_COLOR_CHOOSER ||
         role == ATSPI_ROLE_FONT_CHOOSER;
}

// ATSPI_ROLE_POPUP_MENU is not included, although the table names it AXMenu.
bool isMenuRole(int role) { return role == ATSPI_ROLE_MENU; }

// Expects the name after mapping: a spin button has to arrive as "AXIncrementor".
bool isNumericRole(const std::string& axRole) {
  return axRole == "AXSlider" || axRole == "AXIncrementor" || axRole == "AXScrollBar" ||
         axRole == "AXProgressIndicator" || axRole == "AXLevelIndicator";
}

// Toggle buttons count whatever they are mapped to, so this also holds for one that reads as
// AXMenuButton or AXDisclosureTriangle.
bool isCheckedRole(int role) {
  return role == ATSPI_ROLE_CHECK_BOX || role == ATSPI_ROLE_RADIO_BUTTON || role == ATSPI_ROLE_TOGGLE_BUTTON ||
         role == ATSPI_ROLE_CHECK_MENU_ITEM || role == ATSPI_ROLE_RADIO_MENU_ITEM;
}

AxRoles axRolesFor(const RoleFacts& facts) {
  const int role = facts.role;
  // Dialogs and file choosers are windows only at the top; inside a window
  // they are the chooser's parts.
  bool topLevel = facts.parentRole == ATSPI_ROLE_APPLICATION || facts.parentRole < 0;
  if (role == ATSPI_ROLE_FRAME || role == ATSPI_ROLE_WINDOW) return {"AXWindow", "AXStandardWindow"};
  if (role == ATSPI_ROLE_DIALOG || role == ATSPI_ROLE_ALERT) return {"AXWindow", "AXDialog"};
  if (isWindowRole(role)) return topLevel ? AxRoles{"AXWindow", "AXDialog"} : AxRoles{"AXGroup", std::nullopt};
  switch (role) {
    case ATSPI_ROLE_MENU:
      return {facts.parentRole == ATSPI_ROLE_MENU_BAR ? "AXMenuBarItem" : "AXMenuItem", std::nullopt};
    case ATSPI_ROLE_COMBO_BOX:
      return {facts.editableChild ? "AXComboBox" : "AXPopUpButton", std::nullopt};
    case ATSPI_ROLE_TOGGLE_BUTTON:
      if (facts.menuChild) return {"AXMenuButton", std::nullopt};
      if (has(facts, ATSPI_STATE_EXPANDABLE)) return {"AXDisclosureTriangle", std::nullopt};
      return {"AXCheckBox", std::nullopt};
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_EDITBAR:
      if (has(facts, ATSPI_STATE_SINGLE_LINE) && !has(facts, ATSPI_STATE_MULTI_LINE)) return {"AXTextField", std::nullopt};
      // GTK 4 marks its text views multi-line and its entries neither.
      if (has(facts, ATSPI_STATE_EDITABLE) && !has(facts, ATSPI_STATE_MULTI_LINE)) return {"AXTextField", std::nullopt};
      return {"AXTextArea", std::nullopt};
    default:
      break;
  }
  auto found = plainRoles().find(role);
  if (found != plainRoles().end()) return {found->second, std::nullopt};
  return {"AXUnknown", std::nullopt};
}

}  // namespace tarnwick::atspi
