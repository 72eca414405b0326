#include "companion/platform/x11/input_sources_names.h"

#include <gtest/gtest.h>

namespace tarnwick::x11 {
namespace {

using namespace std::string_literals;

TEST(RulesNames, ParsesThePropertyIntoOneIdentifierPerGroup) {
  struct Case {
    std::string bytes;
    std::vector<std::string> ids;
  } cases[] = {
      {"evdev\0pc105\0us\0\0\0"s, {"us"}},
      {"evdev\0pc105\0us,de\0,\0grp:alt_shift_toggle\0"s, {"us", "de"}},
      {"evdev\0pc105\0us,de,ru\0dvorak,,\0\0"s, {"us(dvorak)", "de", "ru"}},
      // A variant list shorter than the layouts, and no final NUL.
      {"evdev\0pc105\0de,us\0\0"s, {"de", "us"}},
      {"evdev\0pc105\0fr,us\0,intl"s, {"fr", "us(intl)"}},
      // XKB has four groups: layouts beyond them are not sources.
      {"evdev\0pc105\0us,de,fr,ru,gr\0\0\0"s, {"us", "de", "fr", "ru"}},
      {"evdev\0pc105\0\0\0\0"s, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::optional<RulesNames> names = parseRulesNames(c.bytes);
    ASSERT_TRUE(names);
    EXPECT_EQ(configuredLayoutIds(*names), c.ids);
  }
  // Empty bytes split into one field and the next input into two, both below the required three.
  EXPECT_FALSE(parseRulesNames(""));
  EXPECT_FALSE(parseRulesNames("evdev\0pc105"s));
}

TEST(RulesNames, WritesBackWhatWasRead) {
  // Both inputs have the form the writer produces: a final NUL, and an empty variant field when no
  // layout has a variant. A field of bare commas would come back empty.
  for (std::string bytes : {"evdev\0pc105\0us,de\0\0grp:alt_shift_toggle\0"s, "base\0pc104\0us,us\0,dvorak\0\0"s}) {
    std::optional<RulesNames> names = parseRulesNames(bytes);
    ASSERT_TRUE(names);
    EXPECT_EQ(formatRulesNames(*names), bytes);
  }
}

TEST(KeymapByName, AddsTheLayoutAsTheNextGroup) {
  EXPECT_EQ(symbolsWithLayout("pc+us+inet(evdev)", "de", 1), "pc+us+inet(evdev)+de:2");
  EXPECT_EQ(symbolsWithLayout("pc+us+de:2+inet(evdev)", "fr(azerty)", 2), "pc+us+de:2+inet(evdev)+fr(azerty):3");
  // Each name with its length before it, the keymap name empty, padded to four.
  KeymapComponents names{"evdev", "complete", "c", "pc+us", "pc(pc105)"};
  EXPECT_EQ(componentNamesBody(names), "\0\x05" "evdev\x08" "complete\x01" "c\x05" "pc+us\x09" "pc(pc105)\0\0"s);
  names.symbols = std::string(256, 's');
  EXPECT_FALSE(componentNamesBody(names));
}

}  // namespace
}  // namespace tarnwick::x11
