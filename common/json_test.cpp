#include "common/json.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

TEST(ExactInt64, AcceptsOnlyIntegralValuesInRange) {
  struct Case { const char* text; std::optional<int64_t> want; };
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

TEST(DumpCompact, FailsOnInvalidUtf8) {
  EXPECT_EQ(dumpCompact(Json{{"a", 1}}), "{\"a\":1}");
  EXPECT_FALSE(dumpCompact(Json("\xff")));
}

}  // namespace
}  // namespace tarnwick
