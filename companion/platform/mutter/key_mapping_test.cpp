#include "companion/platform/mutter/key_mapping.h"

#include <gtest/gtest.h>

namespace tarnwick::mutter {
namespace {

TEST(MutterKeyMapping, KeysAndButtonsGetLinuxCodes) {
  EXPECT_EQ(evdevCodeFor(0), 30u);    // A
  EXPECT_EQ(evdevCodeFor(36), 28u);   // Return
  EXPECT_EQ(evdevCodeFor(56), 42u);   // Shift
  EXPECT_EQ(evdevCodeFor(63), std::nullopt);  // the function key
  const struct {
    int type;
    int button;
    int32_t code;
  } buttons[] = {{kCGEventLeftMouseDown, 0, 0x110}, {kCGEventLeftMouseDragged, 0, 0x110}, {kCGEventRightMouseUp, 1, 0x111},
                 {kCGEventOtherMouseDown, 2, 0x112}, {kCGEventOtherMouseDown, 4, 0x114}, {kCGEventOtherMouseUp, 9, 0x112}};
  for (const auto& b : buttons) {
    Event event;
    event.type = b.type;
    event.button = b.button;
    EXPECT_EQ(buttonCodeFor(event), b.code) << b.type << " " << b.button;
  }
}

TEST(MutterKeyMapping, FlagsPressAndReleaseOnlyWhatKeysDoNotGive) {
  const struct {
    const char* name;
    uint64_t flags;
    uint32_t pressing;
    std::vector<uint32_t> held, forFlags;
    std::vector<KeyChange> changes;
  } cases[] = {
      {"command is control", kCGEventFlagMaskCommand, 30, {}, {}, {{kEvdevLeftControl, true}}},
      {"all three", kCGEventFlagMaskShift | kCGEventFlagMaskControl | kCGEventFlagMaskAlternate, 30, {}, {},
       {{kEvdevLeftShift, true}, {kEvdevLeftControl, true}, {kEvdevLeftAlt, true}}},
      {"the key itself is shift", kCGEventFlagMaskShift, 54, {}, {}, {}},
      {"a held right alt gives alt", kCGEventFlagMaskAlternate, 30, {100}, {}, {}},
      {"already pressed for flags", kCGEventFlagMaskShift, 30, {}, {kEvdevLeftShift}, {}},
      {"no longer wanted", 0, 0, {}, {kEvdevLeftShift, kEvdevLeftAlt}, {{kEvdevLeftShift, false}, {kEvdevLeftAlt, false}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(flagChanges(c.flags, c.pressing, c.held, c.forFlags), c.changes) << c.name;
  }
}

TEST(MutterKeyMapping, TextStrokesFollowTheLayout) {
  std::unique_ptr<wayland::Keymap> us = wayland::Keymap::build({"us"});
  std::unique_ptr<wayland::Keymap> de = wayland::Keymap::build({"de"});
  ASSERT_TRUE(us && de);
  const struct {
    const wayland::Keymap* keymap;
    std::u32string text;
    std::optional<std::vector<TextStroke>> strokes;
  } cases[] = {
      {us.get(), U"aA!", std::vector<TextStroke>{{30, {}}, {30, {42}}, {2, {42}}}},
      {de.get(), U"yz", std::vector<TextStroke>{{44, {}}, {21, {}}}},
      {de.get(), U"\u00e9", std::nullopt},  // a dead key's job: not a stroke
      {de.get(), U"\u00e4@", std::vector<TextStroke>{{40, {}}, {16, {100}}}},  // AltGr+Q
      {us.get(), U"a\u00e4", std::nullopt},  // one character without a key fails the whole text
      {us.get(), U"\U0001F600", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(textStrokes(*c.keymap, c.text), c.strokes) << c.keymap->layoutIds()[0] << " " << c.text.size();
  }
}

}  // namespace
}  // namespace tarnwick::mutter
