/*
 * Checks the text helpers on literal strings and the element readers on small simulated desktops
 * written as JSON. The scene helper loads such a desktop, and its elements are then reached from
 * an application's pid through axFrontWindow and axChildren. Where the two generations of clipping
 * differ, both results are stated side by side. The expected values include the quiet failures:
 * wrong types, missing attributes and error codes give nothing.
 */
#include "companion/ax/primitives.h"

#include <gtest/gtest.h>

#include "companion/platform/sim/sim_desktop.h"

namespace tarnwick {
namespace {

TEST(AxClip, CleansTrimsAndCutsByCharacters) {
  // older is the result of axClip and second that of dc16Clip. Only "ab cd" cut to 3 tells them
  // apart, by the trailing blank.
  struct Case { std::optional<std::string> text; size_t max; std::optional<std::string> older, second; };
  std::string e121;
  // Each round adds one character of three bytes and two scalars, so e121 holds 120 characters in
  // 360 bytes. With an "x" behind it the limit of 120 removes just the "x", which counting bytes
  // or scalars would not do.
  for (int i = 0; i < 120; ++i) e121 += "e\xCC\x81";  // e + combining acute
  const Case cases[] = {
      {"\tHello\nWorld  ", 120, "Hello World", "Hello World"},
      {" \t\n\r ", 120, std::nullopt, std::nullopt},
      {std::nullopt, 120, std::nullopt, std::nullopt},
      {"", 120, std::nullopt, std::nullopt},
      {"ab cd", 3, "ab ", "ab"},
      {"  ab  ", 120, "ab", "ab"},
      {"abcdef", 4, "abcd", "abcd"},
      {"ab\xC3\xA9 cd", 3, "ab\xC3\xA9", "ab\xC3\xA9"},
      {"a\x01" "b\xE2\x80\x8B" "c", 120, "a b c", "a b c"},  // Cc and Cf become blanks
      {e121 + "x", 120, e121, e121},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.value_or("<none>"));
    EXPECT_EQ(axClip(c.text, c.max), c.older);
    EXPECT_EQ(dc16Clip(c.text, c.max), c.second);
  }
}

TEST(Dc16Normalize, KeepsOnlyLettersAndDigitsInMatchingForm) {
  // The ellipsis becomes three full stops under NFKC, and these are dropped as punctuation.
  EXPECT_EQ(dc16Normalize("Save As\xE2\x80\xA6"), "saveas");
  // Full-width O and K become ASCII under NFKC and are then lower-cased.
  EXPECT_EQ(dc16Normalize("\xEF\xBC\xAF\xEF\xBC\xAB"), "ok");
  EXPECT_EQ(dc16Normalize("- / +"), "");
  EXPECT_EQ(dc16Normalize("Caf\xC3\xA9 \xE2\x84\x96" "5"), "caf\xC3\xA9no5");  // numero sign becomes No
}

TEST(AxSignature, HashesRoleTitleAndLabel) {
  // Digits computed independently for "AXButton|OK|" and "||".
  EXPECT_EQ(axSignature("AXButton", "OK", std::nullopt), "a0ec477e");
  // Missing and empty parts must hash alike, or a control could change its signature by reporting
  // "" instead of nothing.
  EXPECT_EQ(axSignature("AXButton", std::nullopt, std::nullopt), axSignature("AXButton", "", ""));
  EXPECT_EQ(axSignature("", std::nullopt, std::nullopt), "5558edc5");  // "||"
  EXPECT_TRUE(axIsSecure("AXTextField", "AXSecureTextField"));
  EXPECT_TRUE(axIsSecure("AXSecureTextField", std::nullopt));
  EXPECT_FALSE(axIsSecure("AXTextField", "AXSearchField"));
}

// A failed load is recorded with the loader's message by EXPECT, because a gtest ASSERT cannot be
// used in a function that returns a value.
std::unique_ptr<sim::SimDesktop> scene(const char* text) {
  std::string error;
  auto d = sim::SimDesktop::load(Json::parse(text), ".", error);
  EXPECT_TRUE(d) << error;
  return d;
}

TEST(AxReaders, ReadStringsNumbersFramesAndChildren) {
  auto d = scene(R"({"applications": [{"pid": 7, "element": {"windows": [{"id": "w",
    "attributes": {"AXRole": "AXWindow", "AXValue": 1, "AXEnabled": true, "AXDescription": 0.25,
                   "AXPosition": {"point": [1.5, 2]}, "AXSize": {"size": [3, 4]}, "AXParent": "text"},
    "children": [{"attributes": {"AXRole": "AXButton", "AXPosition": {"point": [0, 0]}}}],
    "actions": ["AXPress", "AXRaise"], "settable": ["AXValue"]}]}}]})");
  Accessibility& ax = *d;
  // The scene sets no focused or main window, so this also goes through the fallback to the window
  // list.
  Element w = axFrontWindow(ax, ax.createApplication(7));
  ASSERT_TRUE(w);
  EXPECT_EQ(axString(ax, w, "AXRole"), "AXWindow");
  EXPECT_EQ(axString(ax, w, "AXValue"), "1");
  EXPECT_EQ(axString(ax, w, "AXDescription"), "0.25");
  EXPECT_EQ(axString(ax, w, "AXEnabled"), std::nullopt);
  EXPECT_EQ(axString(ax, w, "AXMissing"), std::nullopt);
  EXPECT_EQ(axFrame(ax, w), (Rect{{1.5, 2}, {3, 4}}));
  ElementList kids = axChildren(ax, w);
  ASSERT_EQ(kids.size(), 1u);
  EXPECT_EQ(axFrame(ax, kids[0]), std::nullopt);  // a position without a size
  // The attribute exists but holds text, which must read as an empty list.
  EXPECT_TRUE(dc16Children(ax, w, "AXParent").empty());
  EXPECT_EQ(axActions(ax, w), (std::vector<std::string>{"AXPress", "AXRaise"}));
  EXPECT_TRUE(axSettable(ax, w, "AXValue"));
  EXPECT_FALSE(axSettable(ax, w, "AXTitle"));
}

TEST(AxFrontWindow, PrefersFocusedThenMainThenFirstWindow) {
  // In applications 1 and 2 the wanted window is not the first of the list, so simply taking the
  // front of the list would fail. Application 4 has text as its focused window and lists no
  // windows, which leaves null.
  auto d = scene(R"({"applications": [
    {"pid": 1, "element": {"attributes": {"AXFocusedWindow": {"ref": "f"}, "AXMainWindow": {"ref": "m"}},
                            "windows": [{"id": "a"}, {"id": "f"}, {"id": "m"}]}},
    {"pid": 2, "element": {"attributes": {"AXMainWindow": {"ref": "m2"}}, "windows": [{"id": "a2"}, {"id": "m2"}]}},
    {"pid": 3, "element": {"windows": [{"id": "a3"}, {"id": "b3"}]}},
    {"pid": 4, "element": {"attributes": {"AXFocusedWindow": "not an element"}}}]})");
  Accessibility& ax = *d;
  auto window = [&](int32_t pid, size_t index) {
    return std::get<ElementList>(*axCopy(ax, ax.createApplication(pid), "AXWindows"))[index];
  };
  EXPECT_TRUE(sameElement(axFrontWindow(ax, ax.createApplication(1)), window(1, 1)));
  EXPECT_TRUE(sameElement(axFrontWindow(ax, ax.createApplication(2)), window(2, 1)));
  EXPECT_TRUE(sameElement(axFrontWindow(ax, ax.createApplication(3)), window(3, 0)));
  EXPECT_FALSE(axFrontWindow(ax, ax.createApplication(4)));
}

TEST(AxRoleSets, HoldExactlyTheirRoles) {
  EXPECT_EQ(axInteractiveRoles().size(), 22u);
  EXPECT_EQ(axValueRoles(), (std::set<std::string>{"AXTextField", "AXTextArea", "AXComboBox", "AXCheckBox",
                                                    "AXRadioButton", "AXSlider", "AXPopUpButton", "AXDateField"}));
  EXPECT_EQ(axSettableRoles(), (std::set<std::string>{"AXTextField", "AXTextArea", "AXComboBox",
                                                       "AXSecureTextField", "AXDateField"}));
  EXPECT_EQ(axSkipRoles(), (std::set<std::string>{"AXScrollBar", "AXValueIndicator", "AXGrowArea", "AXMenuBar"}));
  for (const char* role : {"AXButton", "AXTab", "AXStepper", "AXMenuBarItem", "AXCell", "AXRow", "AXLink"}) {
    EXPECT_TRUE(axInteractiveRoles().count(role)) << role;
  }
  EXPECT_FALSE(axInteractiveRoles().count("AXStaticText"));
  EXPECT_FALSE(axInteractiveRoles().count("axbutton"));
}

TEST(AxFrame, NeedsAPointAndASizeThatCanBeRead) {
  // Three children: geometry of swapped types, a size whose read fails with an error, and a
  // negative width with zero height. Only the last gives a frame.
  auto d = scene(R"({"applications": [{"pid": 7, "element": {"windows": [{"id": "w", "children": [
    {"attributes": {"AXPosition": {"size": [1, 2]}, "AXSize": {"point": [3, 4]}}},
    {"attributes": {"AXPosition": {"point": [1, 2]}, "AXSize": {"size": [3, 4]}}, "errors": {"AXSize": -25204}},
    {"attributes": {"AXPosition": {"point": [1, 2]}, "AXSize": {"size": [-3, 0]}}}]}]}}]})");
  Accessibility& ax = *d;
  ElementList kids = axChildren(ax, axFrontWindow(ax, ax.createApplication(7)));
  ASSERT_EQ(kids.size(), 3u);
  EXPECT_EQ(axFrame(ax, kids[0]), std::nullopt);
  EXPECT_EQ(axFrame(ax, kids[1]), std::nullopt);
  EXPECT_EQ(dc16AxFrame(ax, kids[2]), (Rect{{1, 2}, {-3, 0}}));  // the numbers are not checked
}

}  // namespace
}  // namespace tarnwick
