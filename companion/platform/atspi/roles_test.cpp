#include "companion/platform/atspi/roles.h"

#include <atspi/atspi-constants.h>
#include <gtest/gtest.h>

namespace tarnwick::atspi {
namespace {

// States are numbered across two words of 32 bits: state 40 sets bit 8 of the second word. A
// number of 64 or more would index past the end.
StateBits with(std::initializer_list<int> states) {
  StateBits bits{0, 0};
  for (int s : states) bits[static_cast<size_t>(s) / 32] |= 1u << (s % 32);
  return bits;
}

TEST(AtspiRoles, MapsGtkRolesAndStates) {
  struct Case {
    RoleFacts facts;
    const char* role;
    const char* subrole;  // nullptr: none
  };
  const Case cases[] = {
      {{ATSPI_ROLE_PUSH_BUTTON}, "AXButton", nullptr},
      {{ATSPI_ROLE_CHECK_BOX}, "AXCheckBox", nullptr},
      {{ATSPI_ROLE_RADIO_BUTTON}, "AXRadioButton", nullptr},
      {{ATSPI_ROLE_TOGGLE_BUTTON}, "AXCheckBox", nullptr},
      {{ATSPI_ROLE_TOGGLE_BUTTON, {}, -1, false, true}, "AXMenuButton", nullptr},
      {{ATSPI_ROLE_TOGGLE_BUTTON, with({ATSPI_STATE_EXPANDABLE})}, "AXDisclosureTriangle", nullptr},
      {{ATSPI_ROLE_COMBO_BOX}, "AXPopUpButton", nullptr},
      {{ATSPI_ROLE_COMBO_BOX, {}, -1, true}, "AXComboBox", nullptr},
      {{ATSPI_ROLE_TEXT, with({ATSPI_STATE_SINGLE_LINE, ATSPI_STATE_EDITABLE})}, "AXTextField", nullptr},
      {{ATSPI_ROLE_TEXT, with({ATSPI_STATE_MULTI_LINE, ATSPI_STATE_EDITABLE})}, "AXTextArea", nullptr},
      {{ATSPI_ROLE_TEXT, with({ATSPI_STATE_EDITABLE})}, "AXTextField", nullptr},  // a GTK 4 entry
      {{ATSPI_ROLE_TEXT, with({})}, "AXTextArea", nullptr},
      {{ATSPI_ROLE_PASSWORD_TEXT}, "AXSecureTextField", nullptr},
      {{ATSPI_ROLE_SLIDER}, "AXSlider", nullptr},
      {{ATSPI_ROLE_SPIN_BUTTON}, "AXIncrementor", nullptr},
      {{ATSPI_ROLE_LINK}, "AXLink", nullptr},
      {{ATSPI_ROLE_TABLE_CELL}, "AXCell", nullptr},
      {{ATSPI_ROLE_TREE_TABLE}, "AXOutline", nullptr},
      {{ATSPI_ROLE_TABLE}, "AXTable", nullptr},
      {{ATSPI_ROLE_MENU_BAR}, "AXMenuBar", nullptr},
      {{ATSPI_ROLE_MENU, {}, ATSPI_ROLE_MENU_BAR}, "AXMenuBarItem", nullptr},
      {{ATSPI_ROLE_MENU, {}, ATSPI_ROLE_MENU}, "AXMenuItem", nullptr},
      {{ATSPI_ROLE_RADIO_MENU_ITEM}, "AXMenuItem", nullptr},
      {{ATSPI_ROLE_CHECK_MENU_ITEM}, "AXMenuItem", nullptr},
      {{ATSPI_ROLE_PAGE_TAB}, "AXTab", nullptr},
      {{ATSPI_ROLE_SCROLL_BAR}, "AXScrollBar", nullptr},
      {{ATSPI_ROLE_LABEL}, "AXStaticText", nullptr},
      {{ATSPI_ROLE_FILLER}, "AXGroup", nullptr},
      {{ATSPI_ROLE_PANEL}, "AXGroup", nullptr},
      {{ATSPI_ROLE_FRAME, {}, ATSPI_ROLE_APPLICATION}, "AXWindow", "AXStandardWindow"},
      {{ATSPI_ROLE_DIALOG, {}, ATSPI_ROLE_APPLICATION}, "AXWindow", "AXDialog"},
      {{ATSPI_ROLE_FILE_CHOOSER, {}, ATSPI_ROLE_APPLICATION}, "AXWindow", "AXDialog"},
      {{ATSPI_ROLE_FILE_CHOOSER, {}, ATSPI_ROLE_FILLER}, "AXGroup", nullptr},
      {{ATSPI_ROLE_REDUNDANT_OBJECT}, "AXUnknown", nullptr},
  };
  for (const Case& c : cases) {
    AxRoles roles = axRolesFor(c.facts);
    EXPECT_EQ(roles.role, c.role) << "AT-SPI role " << c.facts.role;
    if (c.subrole) EXPECT_EQ(roles.subrole, c.subrole) << "AT-SPI role " << c.facts.role;
    else EXPECT_FALSE(roles.subrole) << "AT-SPI role " << c.facts.role;
  }
}

}  // namespace
}  // namespace tarnwick::atspi
