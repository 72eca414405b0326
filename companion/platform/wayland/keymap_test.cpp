/*
 * Exercises the keymap against the layouts XKB finds on the machine running the tests, so "us",
 * "de", "ru" and the dvorak variant must be installed there. The tests cover lookup by group and
 * level, the reuse order of spare keys, and the characters and layout names that are refused.
 */
#include "companion/platform/wayland/keymap.h"

#include <gtest/gtest.h>

namespace tarnwick::wayland {
namespace {

// The input event codes are 30, 44 and 21, so the XKB keycodes come to 38, 52 and 29.
constexpr uint32_t kKeyA = 30 + kEvdevOffset, kKeyZ = 44 + kEvdevOffset, kKeyY = 21 + kEvdevOffset;

TEST(Keymap, FindsEachCharacterOnItsKeyAndLevelInTheGroup) {
  std::unique_ptr<Keymap> keymap = Keymap::build({"us", "de"});
  ASSERT_TRUE(keymap);
  uint32_t shift = keymap->modifierMask(XKB_MOD_NAME_SHIFT);
  struct Case {
    char32_t scalar;
    uint32_t group;
    uint32_t keycode;
    uint32_t modifiers;
  } cases[] = {
      {U'a', 0, kKeyA, 0}, {U'A', 0, kKeyA, shift}, {U'z', 0, kKeyZ, 0},
      {U'z', 1, kKeyY, 0},  // German keyboards swap Y and Z
      {U'y', 1, kKeyZ, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<uint32_t>(c.scalar)) + " in group " + std::to_string(c.group));
    std::optional<KeyPlace> place = keymap->find(c.scalar, c.group);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->keycode, c.keycode);
    EXPECT_EQ(place->modifiers, c.modifiers);
  }
  // The same character must be missing in one group and present in the other, which shows that
  // lookups stay within their group.
  EXPECT_FALSE(keymap->find(U'ß', 0));
  EXPECT_TRUE(keymap->find(U'ß', 1));
}

TEST(Keymap, BindsSpareKeysToOtherCharactersLeastRecentlyUsedFirst) {
  std::unique_ptr<Keymap> keymap = Keymap::build({"us"});
  ASSERT_TRUE(keymap);
  ASSERT_GE(keymap->spareCount(), 8u);
  std::string before = keymap->text();
  std::optional<uint32_t> sun = keymap->bindSpare(U'日');
  ASSERT_TRUE(sun);
  EXPECT_NE(keymap->text(), before);
  std::optional<KeyPlace> place = keymap->find(U'日', 0);
  ASSERT_TRUE(place);
  EXPECT_EQ(place->keycode, *sun);
  EXPECT_EQ(place->modifiers, 0u);
  // Outside the basic plane too.
  ASSERT_TRUE(keymap->bindSpare(U'😀'));
  EXPECT_TRUE(keymap->find(U'😀', 0));
  EXPECT_TRUE(keymap->find(U'日', 0));

  // Every spare in use: the one used longest ago goes first.
  keymap->used(*sun);
  // With 8 spares this binds 7 characters: six take the unused keys, and the seventh must choose
  // between 😀, last used at 2, and 日, moved to 3 by the call above. 😀 has to give way.
  for (size_t i = 0; i < keymap->spareCount() - 1; ++i) ASSERT_TRUE(keymap->bindSpare(0x4E00 + i));
  EXPECT_TRUE(keymap->find(U'日', 0));
  EXPECT_FALSE(keymap->find(U'😀', 0));
}

TEST(Keymap, RefusesWhatNoKeyCanCarry) {
  std::unique_ptr<Keymap> keymap = Keymap::build({"us"});
  ASSERT_TRUE(keymap);
  // One value for each reason to refuse: a surrogate, a number past Unicode, a noncharacter and a
  // control character without a key.
  for (char32_t scalar : {char32_t{0xD800}, char32_t{0x110000}, char32_t{0xFFFF}, char32_t{0x1}}) {
    SCOPED_TRACE(static_cast<uint32_t>(scalar));
    EXPECT_FALSE(keymap->find(scalar, 0));
    EXPECT_FALSE(keymap->bindSpare(scalar));
  }
}

TEST(Keymap, BuildsOnlyFromPlainLayoutNames) {
  EXPECT_TRUE(Keymap::build({"us(dvorak)"}));
  EXPECT_FALSE(Keymap::build({}));
  // Five layouts, one more than XKB has groups.
  EXPECT_FALSE(Keymap::build({"us", "de", "fr", "ru", "it"}));
  EXPECT_FALSE(Keymap::build({"us+inet(evdev)"}));
  EXPECT_FALSE(Keymap::build({"../../etc/passwd"}));
  // Passes the check of its characters and fails only when XKB compiles it.
  EXPECT_FALSE(Keymap::build({"no-such-layout"}));
}

TEST(Keymap, TellsLayoutsThatTypeAsciiLetters) {
  std::unique_ptr<Keymap> keymap = Keymap::build({"us", "ru", "de"});
  ASSERT_TRUE(keymap);
  EXPECT_TRUE(keymap->typesAsciiLetters(0));
  EXPECT_FALSE(keymap->typesAsciiLetters(1));
  // Y and Z trade places on the German layout, but both still need no modifier.
  EXPECT_TRUE(keymap->typesAsciiLetters(2));
}

}  // namespace
}  // namespace tarnwick::wayland
