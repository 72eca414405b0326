#include "companion/input/keys.h"

#include <gtest/gtest.h>

#include "companion/testing/input_trace.h"

namespace tarnwick {
namespace {

using testing::load;
using testing::trace;
using Lines = std::vector<std::string>;

TEST(KeyTables, HaveTheirSizesAndSpotEntries) {
  EXPECT_EQ(usAnsiKeyCodes().size(), 52u);
  EXPECT_EQ(usShiftedKeys().size(), 21u);
  EXPECT_EQ(namedKeyCodes().size(), 29u);
  EXPECT_EQ(usAnsiKeyCodes().at("`"), 50);
  EXPECT_EQ(usShiftedKeys().at("~"), "`");
  EXPECT_EQ(namedKeyCodes().at("forward-delete"), 117);
  EXPECT_EQ(shiftKeyCode, 56);
  // Every shifted character sits on a key of the unshifted table.
  for (const auto& [shifted, plain] : usShiftedKeys()) EXPECT_TRUE(usAnsiKeyCodes().count(plain)) << shifted;
}

// A missing stroke means the character has no key and must be typed as text. Both the composed and
// the decomposed e with acute expect none, so a lookup must not settle for the base letter and
// drop the accent. Carriage return, line feed and the pair of them all give key 36.
TEST(UsKeyStroke, FindsKeysByCanonicalEquivalence) {
  struct Case {
    const char* character;
    std::optional<KeyStroke> stroke;
  } cases[] = {
      {"q", KeyStroke{12, false}},      {"Q", KeyStroke{12, true}},      {"?", KeyStroke{44, true}},
      {"\r\n", KeyStroke{36, false}},   {"\r", KeyStroke{36, false}},    {"\n", KeyStroke{36, false}},
      {"\t", KeyStroke{48, false}},     {";", KeyStroke{41, false}},     {"\xCD\xBE", KeyStroke{41, false}},  // U+037E
      {"~", KeyStroke{50, true}},       {"(", KeyStroke{25, true}},      {"h", KeyStroke{4, false}},
      {"\xC3\xA9", std::nullopt},       {"\xC3\x89", std::nullopt},      {"e\xCC\x81", std::nullopt},
      {"\xF0\x9F\x98\x80", std::nullopt}, {"\xE2\x84\xAA", std::nullopt},  // Kelvin sign is not ASCII
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.character);
    EXPECT_EQ(usKeyStroke(c.character), c.stroke);
  }
}

TEST(ModifierFlags, CombinesKnownNamesInAnyCase) {
  EXPECT_EQ(modifierFlags({}), 0u);
  EXPECT_EQ(modifierFlags({"CMD", "Shift"}), 0x120000u);
  // Masks are combined with OR, not added: three names for the same flag still give 0x100000.
  EXPECT_EQ(modifierFlags({"command", "meta", "cmd"}), 0x100000u);
  // The six names cover three flags, 0x40000, 0x80000 and 0x800000, which combine to 0x8C0000.
  EXPECT_EQ(modifierFlags({"ctrl", "control", "alt", "option", "opt", "fn"}), 0x8C0000u);
  // One unknown name voids the whole list, so a shortcut is not sent with fewer modifiers than
  // were asked for.
  EXPECT_EQ(modifierFlags({"cmd", "hyper"}), std::nullopt);
  EXPECT_EQ(modifierFlags({""}), std::nullopt);
}

TEST(Dc16Key, PostsOneStrokeHeldTenMilliseconds) {
  auto d = load();
  Platform p = d->platform();
  EXPECT_TRUE(dc16Key(p, 9, 0x100000));
  EXPECT_TRUE(dc16Key(p, 36));
  EXPECT_EQ(trace(*d), (Lines{"down 9 0x100000", "sleep 10000", "up 9 0x100000", "down 36 0x0", "sleep 10000",
                              "up 36 0x0"}));
}

TEST(Dc16Key, PostsNothingWithoutASourceOrEvents) {
  // The second scene allows the press to be created but not the release. Nothing may be posted
  // then, since a press without its release would leave the key down.
  for (Json scene : {Json{{"eventSource", false}}, Json{{"eventCreationsBeforeFailure", 1}}}) {
    SCOPED_TRACE(scene.dump());
    auto d = load(scene);
    Platform p = d->platform();
    EXPECT_FALSE(dc16Key(p, 5, 0x120000));
    EXPECT_TRUE(d->log().empty());
  }
}

TEST(PressKey, ChoosesTheCodeAndFlags) {
  struct Case {
    std::optional<std::string> key;
    std::optional<int64_t> keyCode;
    std::vector<std::string> modifiers;
    // The empty list serves twice: it is the expected trace, and it makes the expected return
    // value false.
    Lines events;  // empty: the stroke fails
  } cases[] = {
      {"RetUrn", std::nullopt, {}, {"down 36 0x0", "sleep 8000", "up 36 0x0"}},
      {"enter", std::nullopt, {}, {"down 76 0x0", "sleep 8000", "up 76 0x0"}},
      {"escape", 36, {}, {"down 36 0x0", "sleep 8000", "up 36 0x0"}},
      {std::nullopt, 0, {}, {"down 0 0x0", "sleep 8000", "up 0 0x0"}},
      {std::nullopt, 65535, {}, {"down 65535 0x0", "sleep 8000", "up 65535 0x0"}},
      {"tab", std::nullopt, {"Cmd", "SHIFT"}, {"down 48 0x120000", "sleep 8000", "up 48 0x120000"}},
      {"a", std::nullopt, {}, {}},
      {std::nullopt, std::nullopt, {}, {}},
      {"tab", std::nullopt, {"cmd", "super"}, {}},
      {"return", -1, {}, {}},
      {"return", 65536, {}, {}},
  };
  // Key code 36 wins over the name escape, and 0 is a real code, not an absent one. With -1 or
  // 65536 the stroke fails even though the name return is valid, so a bad code does not fall back
  // to the name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.value_or("-") + " " + std::to_string(c.keyCode.value_or(-99)));
    auto d = load();
    Platform p = d->platform();
    EXPECT_EQ(pressKey(p, c.key, c.keyCode, c.modifiers), !c.events.empty());
    EXPECT_EQ(trace(*d), c.events);
  }
}

TEST(PressKey, FailsWhenTheDesktopDidNotTakeTheStroke) {
  auto d = load({{"eventsTakenBeforeLoss", 1}});
  Platform p = d->platform();
  EXPECT_FALSE(pressKey(p, "space", std::nullopt));
  EXPECT_FALSE(dc16Key(p, 9, 0x100000));
  EXPECT_EQ(trace(*d), (Lines{"down 49 0x0", "sleep 8000", "sleep 10000"}));
}

TEST(PressKey, FailsWithNothingPostedWhenTheReleaseCannotBeCreated) {
  auto d = load({{"eventCreationsBeforeFailure", 1}});
  Platform p = d->platform();
  EXPECT_FALSE(pressKey(p, "space", std::nullopt));
  EXPECT_TRUE(d->log().empty());
}

}  // namespace
}  // namespace tarnwick
