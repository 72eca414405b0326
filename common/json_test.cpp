/*
 * Pins down the edges of the JSON helpers: the int64 range, the nesting limit, NUL bytes and
 * invalid UTF-8. Inputs mostly go through parseJson first, so the integer cases also depend on
 * which number type the parser picks.
 */
#include "common/json.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

TEST(ExactInt64, AcceptsOnlyIntegralValuesInRange) {
  struct Case { const char* text; std::optional<int64_t> want; };
  // Integers just past either bound separate exact integers from doubles rounded onto the bound:
  // -9223372036854775809 parses as the double -2^63 and must be refused.
  const Case cases[] = {
      {"7", 7}, {"7.0", 7}, {"-0", 0}, {"1e2", 100}, {"-9223372036854775808", INT64_MIN},
      {"9223372036854775807", INT64_MAX}, {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt}, {"-9223372036854776000", std::nullopt},
      {"9.3e18", std::nullopt}, {"7.5", std::nullopt}, {"\"3\"", std::nullopt},
      {"null", std::nullopt}, {"true", std::nullopt}, {"[1]", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto v = parseJson(c.text);
    ASSERT_TRUE(v);
    EXPECT_EQ(exactInt64(*v), c.want);
  }
}

TEST(ParseJson, RefusesTextNestedTooDeep) {
  // Exactly 256 levels still parse; one more is refused.
  std::string ok(kMaxJsonDepth, '[');
  ok += std::string(kMaxJsonDepth, ']');
  EXPECT_TRUE(parseJson(ok));
  std::string deep(kMaxJsonDepth + 1, '[');
  deep += std::string(kMaxJsonDepth + 1, ']');
  EXPECT_FALSE(parseJson(deep));
  // Brackets inside strings do not count.
  EXPECT_TRUE(parseJson("\"" + std::string(10000, '[') + "\""));
  EXPECT_FALSE(parseJson("{\"a\":"));
  EXPECT_FALSE(parseJson("1e400"));
}

TEST(ParseJson, RefusesARawNulByte) {
  // The library alone would take the NUL for the end of the text.
  EXPECT_FALSE(parseJson(std::string("{\"a\":1}\0garbage", 16)));
  // The explicit length of 8 keeps the trailing NUL in the string. The escaped form below holds no
  // raw NUL, so it parses.
  EXPECT_FALSE(parseJson(std::string("{\"a\":1}\0", 8)));
  EXPECT_TRUE(parseJson("{\"a\":\"\\u0000\"}"));
}

TEST(AppendJsonString, EscapesAsTheSerialiserDoes) {
  const std::string texts[] = {"", "plain", "q\"b\\s/", std::string("\0\x01\x1f\x7f", 4), "\b\f\n\r\t",
                               "caf\xc3\xa9 \xf0\x9f\x98\x80"};
  for (const std::string& text : texts) {
    // The leading "x" shows that earlier content survives, both on success and when a failure
    // rolls back the opening quote.
    std::string out = "x";
    ASSERT_TRUE(appendJsonString(out, text));
    EXPECT_EQ(out, "x" + dumpCompact(Json(text)).value());
  }
  std::string out = "x";
  EXPECT_FALSE(appendJsonString(out, "bad \xff"));
  EXPECT_EQ(out, "x");
}

TEST(DumpCompact, FailsOnInvalidUtf8) {
  EXPECT_EQ(dumpCompact(Json{{"a", 1}}), "{\"a\":1}");
  EXPECT_FALSE(dumpCompact(Json("\xff")));
}

}  // namespace
}  // namespace tarnwick
