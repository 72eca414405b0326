/*
 * Feeds parseChord a table of texts and compares each result with the expected key code and
 * modifiers, or expects a refusal. A second test pins the exact wording of three errors. No
 * fixture or shared state is involved: each call is judged by the ChordResult it returns.
 */
#include "mcp/chord.h"

#include <gtest/gtest.h>

namespace tarnwick::mcp {
namespace {

struct ChordCase {
  const char* text;
  int keyCode;  // -1: refused
  // Expected in written order under the companion's names, with repeats dropped: "ctrl+ctrl+s"
  // gives a single "ctrl".
  std::vector<std::string> modifiers;
};

TEST(Chord, ReadsChordsAsAgentsAndXdotoolUsersWriteThem) {
  const ChordCase cases[] = {
      {"ctrl+shift+t", 17, {"ctrl", "shift"}},
      {"cmd+a", 0, {"cmd"}},
      {"Return", 36, {}},
      {"alt+F4", 118, {"alt"}},
      {"CTRL+C", 8, {"ctrl"}},
      {"ctrl+T", 17, {"ctrl"}},  // a letter is its key in either case
      {"Control_L+Shift_R+Tab", 48, {"ctrl", "shift"}},
      {"super+l", 37, {"cmd"}},
      {"meta+space", 49, {"cmd"}},
      {"option+Left", 123, {"alt"}},
      {" ctrl + alt + Delete ", 117, {"ctrl", "alt"}},  // Delete is the forward delete key
      {"BackSpace", 51, {}},
      {"Escape", 53, {}},
      {"esc", 53, {}},
      {"Enter", 36, {}},
      {"KP_Enter", 76, {}},
      {"Page_Down", 121, {}},
      {"ctrl+Prior", 116, {"ctrl"}},
      {"ArrowUp", 126, {}},
      {"f12", 111, {}},
      {"ctrl++", 24, {"ctrl", "shift"}},  // '+' is shift and '='
      {"ctrl+plus", 24, {"ctrl", "shift"}},
      {"ctrl+?", 44, {"ctrl", "shift"}},
      {"shift+question", 44, {"shift"}},
      {"ctrl+minus", 27, {"ctrl"}},
      {"ctrl+ ", 49, {"ctrl"}},
      {"5", 23, {}},
      {"ctrl+ctrl+s", 1, {"ctrl"}},
      {"", -1, {}},
      {"   ", -1, {}},
      {"ctrl+", -1, {}},
      {"ctrl+shift", -1, {}},
      {"hyper+a", -1, {}},
      {"ctrl+ab", -1, {}},
      {"F13", -1, {}},
      {"é", -1, {}},
  };
  for (const ChordCase& c : cases) {
    ChordResult result = parseChord(c.text);
    // A refused text must both leave the chord empty and carry a reason.
    if (c.keyCode < 0) {
      EXPECT_FALSE(result.chord) << c.text;
      EXPECT_FALSE(result.error.empty()) << c.text;
      continue;
    }
    // ASSERT, not EXPECT, because the next lines dereference the optional; a failure here ends the
    // test and skips the remaining rows.
    ASSERT_TRUE(result.chord) << c.text << ": " << result.error;
    EXPECT_EQ(result.chord->keyCode, c.keyCode) << c.text;
    EXPECT_EQ(result.chord->modifiers, c.modifiers) << c.text;
  }
}

TEST(Chord, ErrorsNameWhatIsWrong) {
  // The position decides the wording: "hyper" stands before the last '+', so it is reported as a
  // modifier and not as a key.
  EXPECT_EQ(parseChord("hyper+a").error, "'keys': 'hyper' is not a modifier");
  EXPECT_EQ(parseChord("ctrl+banana").error, "'keys': 'banana' is not a key name");
  EXPECT_EQ(parseChord("ctrl+shift").error, "'keys' names no key after the modifiers");
}

}  // namespace
}  // namespace tarnwick::mcp
