/*
 * Runs a table of JSON values through all four readers, so each row shows both what a value is
 * accepted as and which readers refuse it. A second test covers a null params pointer and an
 * object that lacks the key.
 */
#include "companion/core/params.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

// Each case reads one key of {"k": value} with every reader.
struct ReaderCase {
  // JSON text pasted in after the key, so a string case carries its own quotes.
  const char* value;
  std::optional<double> number;
  std::optional<int64_t> integer;
  std::optional<std::string> string;
  std::optional<std::vector<std::string>> list;
};

TEST(Params, ReadersAcceptOnlyTheirKind) {
  using L = std::vector<std::string>;
  // {} is an empty optional, while L{} is a list that is present but has no elements.
  // 9223372036854775807 stays exact as an integer but rounds to 2^63 as a double;
  // 18446744073709551615 is past the signed range, so only number() takes it.
  const ReaderCase cases[] = {
      {"10", 10, 10, {}, {}},
      {"10.0", 10, 10, {}, {}},
      {"2.5", 2.5, {}, {}, {}},
      {"-3", -3, -3, {}, {}},
      {"1e300", 1e300, {}, {}, {}},
      {"9223372036854775807", 9223372036854775807.0, INT64_MAX, {}, {}},
      {"18446744073709551615", 18446744073709551615.0, {}, {}, {}},
      {"\"10\"", {}, {}, "10", {}},
      {"\"\"", {}, {}, "", {}},
      {"true", {}, {}, {}, {}},
      {"null", {}, {}, {}, {}},
      {"{}", {}, {}, {}, {}},
      {"[]", {}, {}, {}, L{}},
      {"[\"cmd\",\"shift\"]", {}, {}, {}, L{"cmd", "shift"}},
      {"[\"cmd\",1]", {}, {}, {}, {}},
      {"[[\"a\"]]", {}, {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    Json object = Json::parse(std::string("{\"k\":") + c.value + "}");
    // p keeps only a pointer, so object has to outlive it.
    Params p(&object);
    EXPECT_EQ(p.number("k"), c.number);
    EXPECT_EQ(p.integer("k"), c.integer);
    EXPECT_EQ(p.string("k"), c.string);
    EXPECT_EQ(p.stringList("k"), c.list);
  }
}

TEST(Params, NoParamsMeansEveryKeyIsMissing) {
  Params none(nullptr);
  EXPECT_FALSE(none.number("k"));
  EXPECT_FALSE(none.integer("k"));
  EXPECT_FALSE(none.string("k"));
  EXPECT_FALSE(none.stringList("k"));
  EXPECT_EQ(none.raw(), nullptr);
  Json other = {{"x", 1}};
  EXPECT_FALSE(Params(&other).integer("k"));
}

}  // namespace
}  // namespace tarnwick
