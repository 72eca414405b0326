/*
 * Runs the JSON readers, the identifier and layer conversions and the pixel conversion on literal
 * input, with no bus or shell involved. Good and damaged entries are mixed in one answer, to show
 * that a bad entry or member does not spoil its neighbours. The pixel cases share one two-row
 * layout whose padding would show up in the result if the stride were ignored.
 */
#include "companion/platform/gnome/shell_facts.h"

#include <gtest/gtest.h>

#include "companion/platform/gnome/shell_extension.h"

namespace tarnwick::gnome {
namespace {

// Entries with id 0, -3 or 1.5 and the bare string are dropped, leaving ids 7 and 9. The "layer"
// member has no field in ShellWindow and is passed over.
TEST(ShellFacts, ReadsWindowsAndPassesOverWhatIsNotOne) {
  std::optional<std::vector<ShellWindow>> windows = parseShellWindows(R"([
    {"id": 7, "pid": 4242, "appId": "org.example.Editor.desktop", "gtkAppId": "org.example.Editor",
     "wmClass": "editor", "title": "Draft \u00e9", "frame": {"x": 100, "y": 80, "width": 640, "height": 480},
     "buffer": {"x": 74, "y": 57, "width": 692, "height": 532}, "layer": 2, "type": 0,
     "minimized": false, "focused": true, "onCurrentWorkspace": true, "clientDecorated": true},
    {"id": 0, "pid": 1},
    {"id": -3},
    {"id": 1.5},
    "window",
    {"id": 9, "pid": -1, "appId": null, "title": 12, "frame": {"x": "far"}, "type": 99}
  ])");
  ASSERT_TRUE(windows);
  ASSERT_EQ(windows->size(), 2u);
  const ShellWindow& w = (*windows)[0];
  EXPECT_EQ(w.id, 7u);
  EXPECT_EQ(w.pid, 4242);
  EXPECT_EQ(w.appId, "org.example.Editor.desktop");
  EXPECT_EQ(w.gtkAppId, "org.example.Editor");
  EXPECT_EQ(w.title, "Draft \xC3\xA9");
  EXPECT_EQ(w.frame, (Rect{{100, 80}, {640, 480}}));
  EXPECT_EQ(w.buffer, (Rect{{74, 57}, {692, 532}}));
  EXPECT_TRUE(w.focused && w.onCurrentWorkspace && w.clientDecorated && !w.minimized);
  // What cannot be read is unknown rather than wrong.
  const ShellWindow& odd = (*windows)[1];
  // Entry 9 has a valid id, so it stays although its other members are of the wrong type or out of
  // range: pid -1 and type 99 both fall back to 0.
  EXPECT_EQ(odd.pid, 0);
  EXPECT_FALSE(odd.appId);
  EXPECT_EQ(odd.title, "");
  EXPECT_EQ(odd.frame, Rect{});
  EXPECT_EQ(odd.type, 0);
  // Valid JSON that is an object, not an array, fails just as unparsable text does.
  EXPECT_FALSE(parseShellWindows("{}"));
  EXPECT_FALSE(parseShellWindows("not json"));
}

TEST(ShellFacts, ReadsLayoutsAndConvertsTheirIdentifiers) {
  // The literal needs the json delimiter because "English (US)" contains a bracket followed by a
  // quote, which would end a plain raw string.
  std::optional<std::vector<ShellLayout>> layouts = parseShellLayouts(
      R"json([{"index": 0, "type": "xkb", "id": "us", "name": "English (US)", "active": false},
          {"index": 1, "type": "xkb", "id": "de+nodeadkeys", "name": "German", "active": true},
          {"index": 2, "type": "xkb"}])json");
  ASSERT_TRUE(layouts);
  ASSERT_EQ(layouts->size(), 2u);
  EXPECT_EQ((*layouts)[1].id, "de+nodeadkeys");
  EXPECT_TRUE((*layouts)[1].active);
  // Each pair is checked in both directions, so the two conversions must undo each other, also for
  // an id without a variant.
  for (auto [shell, xkb] : {std::pair{"us", "us"}, std::pair{"de+nodeadkeys", "de(nodeadkeys)"},
                            std::pair{"us+altgr-intl", "us(altgr-intl)"}}) {
    EXPECT_EQ(xkbLayoutId(shell), xkb);
    EXPECT_EQ(shellLayoutId(xkb), shell);
  }
}

// Types go in as numbers, so reordering the name table would break these expectations.
TEST(ShellFacts, WindowTypesGiveTheLayersOfX11) {
  EXPECT_EQ(layerOfWindowType(0), 0);    // normal
  EXPECT_EQ(layerOfWindowType(3), 0);    // dialog
  EXPECT_EQ(layerOfWindowType(2), 20);   // dock
  EXPECT_EQ(layerOfWindowType(10), 101);  // pop-up menu
  EXPECT_EQ(layerOfWindowType(15), 101);  // override-redirect
  EXPECT_TRUE(isDesktopWindowType(1));
  EXPECT_FALSE(isDesktopWindowType(0));
}

TEST(ShellPixels, ConvertsEachByteOrderToRgba) {
  // One pixel with red 10, green 20, blue 30, alpha 128, padded rows.
  struct Case {
    const char* format;
    std::vector<uint8_t> pixel;
    std::vector<uint8_t> rgba;
  };
  // The BGRX case has 0 in its ignored byte, to show that alpha becomes 255 rather than being read
  // from there. In the premultiplied case, 10 and 5 at alpha 128 round to 20 and 10.
  const Case cases[] = {
      {"BGRA", {30, 20, 10, 128}, {10, 20, 30, 128}},
      {"RGBA", {10, 20, 30, 128}, {10, 20, 30, 128}},
      {"ARGB", {128, 10, 20, 30}, {10, 20, 30, 128}},
      {"BGRX", {30, 20, 10, 0}, {10, 20, 30, 255}},
      {"BGRA_PRE", {15, 10, 5, 128}, {10, 20, 30, 128}},
      {"RGB", {10, 20, 30, 0xEE}, {10, 20, 30, 255}},  // the fourth byte is padding here
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    std::vector<uint8_t> bytes = c.pixel;
    bytes.resize(8, 0xEE);  // stride 8: one pixel and padding
    // The second row comes without padding, 12 bytes in all, so this also covers the rule that the
    // last row need not fill its stride.
    bytes.insert(bytes.end(), c.pixel.begin(), c.pixel.end());
    std::optional<Image> image = rgbaOfShellPixels(bytes.data(), bytes.size(), 1, 2, 8, c.format);
    ASSERT_TRUE(image);
    std::vector<uint8_t> expected = c.rgba;
    expected.insert(expected.end(), c.rgba.begin(), c.rgba.end());
    EXPECT_EQ(image->rgba, expected);
  }
  // Each call breaks one rule: two rows of stride 4 need 8 bytes, Y is no known channel,
  // "BGRA_XYZ" and "RG" have the wrong length, and two 4-byte pixels need a stride of 8.
  uint8_t four[4] = {};
  EXPECT_FALSE(rgbaOfShellPixels(four, 4, 1, 2, 4, "BGRA"));  // short
  EXPECT_FALSE(rgbaOfShellPixels(four, 4, 1, 1, 4, "YUYV"));
  EXPECT_FALSE(rgbaOfShellPixels(four, 4, 1, 1, 4, "BGRA_XYZ"));
  EXPECT_FALSE(rgbaOfShellPixels(four, 4, 1, 1, 4, "RG"));
  EXPECT_FALSE(rgbaOfShellPixels(four, 4, 2, 1, 4, "BGRA"));  // stride below the width
}

}  // namespace
}  // namespace tarnwick::gnome
