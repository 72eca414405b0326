#include "companion/platform/wayland/text_strokes.h"

#include <gtest/gtest.h>

namespace tarnwick::wayland {
namespace {

TEST(WaylandTextStrokes, TextStrokesFollowTheLayout) {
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
}  // namespace tarnwick::wayland
