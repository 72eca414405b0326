#include "companion/platform/linux/key_codes.h"

#include <gtest/gtest.h>

#include "companion/input/keys.h"

namespace tarnwick::linux {
namespace {

TEST(KeyCodes, MapsEachKeyToTheXKeyAtTheSamePlace) {
  struct Case {
    uint16_t virtualKeyCode;
    uint8_t xKeycode;
    const char* key;
  };
  const Case cases[] = {
      {0, 38, "a"},          {1, 39, "s"},          {6, 52, "z"},           {12, 24, "q"},
      {18, 10, "1"},         {29, 19, "0"},         {50, 49, "grave"},      {42, 51, "backslash"},
      {10, 94, "iso <>"},    {36, 36, "Return"},    {48, 23, "Tab"},        {49, 65, "space"},
      {51, 22, "BackSpace"}, {53, 9, "Escape"},     {117, 119, "Delete"},   {114, 118, "Insert"},
      {115, 110, "Home"},    {119, 115, "End"},     {116, 112, "Prior"},    {121, 117, "Next"},
      {123, 113, "Left"},    {124, 114, "Right"},   {125, 116, "Down"},     {126, 111, "Up"},
      {122, 67, "F1"},       {111, 96, "F12"},      {105, 191, "F13"},      {90, 198, "F20"},
      {56, 50, "Shift_L"},   {59, 37, "Control_L"}, {58, 64, "Alt_L"},      {61, 108, "Alt_R"},
      {55, 133, "Super_L"},  {54, 134, "Super_R"},  {76, 104, "KP_Enter"},  {65, 91, "KP_Decimal"},
      {82, 90, "KP_0"},      {92, 81, "KP_9"},      {81, 125, "KP_Equal"},  {74, 121, "mute"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    ASSERT_TRUE(xKeycodeFor(c.virtualKeyCode).has_value());
    EXPECT_EQ(*xKeycodeFor(c.virtualKeyCode), c.xKeycode);
  }
}

TEST(KeyCodes, EveryCodeTheKeyTablesUseHasAKey) {
  buildKeyTables();
  for (const auto& [character, code] : usAnsiKeyCodes()) {
    SCOPED_TRACE(character);
    EXPECT_TRUE(xKeycodeFor(code).has_value());
  }
  for (const auto& [name, code] : namedKeyCodes()) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(xKeycodeFor(code).has_value());
  }
}

TEST(KeyCodes, CodesNoPcKeyboardHasAreRefused) {
  for (uint16_t code : {uint16_t{63}, uint16_t{52}, uint16_t{127}, uint16_t{128}, uint16_t{65535}}) {
    SCOPED_TRACE(code);
    EXPECT_FALSE(xKeycodeFor(code).has_value());
  }
}

TEST(KeyCodes, KeysAndButtonsGetLinuxCodes) {
  EXPECT_EQ(evdevCodeFor(0), 30u);    // A
  EXPECT_EQ(evdevCodeFor(36), 28u);   // Return
  EXPECT_EQ(evdevCodeFor(56), 42u);   // Shift
  EXPECT_EQ(evdevCodeFor(63), std::nullopt);  // the function key
  const struct {
    int type;
    int button;
    uint32_t code;
  } buttons[] = {{kCGEventLeftMouseDown, 0, 0x110}, {kCGEventLeftMouseDragged, 0, 0x110}, {kCGEventRightMouseUp, 1, 0x111},
                 {kCGEventOtherMouseDown, 2, 0x112}, {kCGEventOtherMouseDown, 4, 0x114}, {kCGEventOtherMouseUp, 9, 0x112}};
  for (const auto& b : buttons) {
    Event event;
    event.type = b.type;
    event.button = b.button;
    EXPECT_EQ(buttonCodeFor(event), b.code) << b.type << " " << b.button;
  }
}

}  // namespace
}  // namespace tarnwick::linux
