#include "common/unicode.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

TEST(Utf8, ValidationRejectsIllFormedSequences) {
  EXPECT_TRUE(isValidUtf8("plain é 😀"));
  const char* bad[] = {"\xff", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82"};
  for (const char* b : bad) EXPECT_FALSE(isValidUtf8(b)) << b;
  // ASCII is skipped in blocks of eight: a bad or good sequence at every
  // offset around the blocks' edges is still judged.
  for (size_t at = 0; at <= 17; ++at) {
    std::string text(20, 'a');
    EXPECT_TRUE(isValidUtf8(text.substr(0, at) + "\xf0\x9f\x98\x80" + text)) << at;
    EXPECT_FALSE(isValidUtf8(text.substr(0, at) + "\xf0\x9f\x98" + text)) << at;
    EXPECT_FALSE(isValidUtf8(text.substr(0, at) + "\xff")) << at;
  }
  EXPECT_EQ(decodeUtf8Lossy("a\xff" "b"), "a\xEF\xBF\xBD" "b");
}

TEST(Graphemes, CountUserPerceivedCharacters) {
  EXPECT_EQ(graphemeCount("\r\n"), 1u);
  EXPECT_EQ(graphemeCount("e\xCC\x81"), 1u);          // e + combining acute
  EXPECT_EQ(graphemeCount("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"), 1u);  // thumbs up + skin tone
  EXPECT_EQ(graphemeClusters("ab\r\nc"), (std::vector<std::string>{"a", "b", "\r\n", "c"}));
  EXPECT_EQ(graphemePrefix("abe\xCC\x81" "d", 3), "abe\xCC\x81");
  EXPECT_EQ(graphemeCount(""), 0u);
}

TEST(Normalisation, NfkcLowerAndCanonicalEquivalence) {
  EXPECT_EQ(nfkc("\xEF\xBC\xAF\xEF\xBC\xAB"), "OK");  // full-width O K
  EXPECT_EQ(lowerDefault("SAVE As \xC3\x89"), "save as \xC3\xA9");
  EXPECT_EQ(lowerDefault("Org.Example.App-1 [X]"), "org.example.app-1 [x]");
  EXPECT_TRUE(canonicallyEqual("\xC3\xA9", "e\xCC\x81"));
  EXPECT_TRUE(canonicallyEqual("\xCD\xBE", ";"));  // Greek question mark
  EXPECT_FALSE(canonicallyEqual("A", "a"));
}

TEST(Categories, ClassifyScalars) {
  EXPECT_TRUE(isControlChar(U'\t'));
  EXPECT_TRUE(isControlChar(U'\u200B'));  // zero width space is Cf
  EXPECT_TRUE(isWhitespaceOrNewline(U'\u00A0'));
  EXPECT_TRUE(isWhitespaceOrNewline(U'\u0085'));
  EXPECT_TRUE(isWhitespaceOrNewline(U'\u2028'));
  EXPECT_TRUE(isPunctuation(U'\u2026'));
  EXPECT_TRUE(isSymbol(U'+'));
  EXPECT_FALSE(isSymbol(U'a'));
  EXPECT_EQ(trimWhitespace("\t Hello World \n\u3000"), "Hello World");
}

}  // namespace
}  // namespace tarnwick
