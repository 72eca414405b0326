// How single request lines are answered: the reply line or the diagnostic,
// never both, and nothing for lines the loop drops.

#include <optional>
#include <string>

#include "child_process.h"
#include "companion_wire.h"

namespace tarnwick::e2e {
namespace {

// One input and everything the companion must say about it.
struct LineCase {
  const char* name;
  std::string input;             // bytes written, line feed included
  std::optional<Json> reply;     // the one reply line, if any
  std::optional<std::string> logged;  // the one diagnostic besides start and end, if any
};

// Failure messages name the case rather than dump its bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

std::string badLine(std::string_view line) { return diagnostic("bad request line: " + std::string(line)); }

const LineCase kCases[] = {
    {"IntegerId", "{\"id\":7,\"method\":\"info\"}\n", infoReply(7), {}},
    {"IntegralFractionId", "{\"id\":2.0,\"method\":\"info\"}\n", infoReply(2), {}},
    {"ExponentId", "{\"id\":1e3,\"method\":\"info\"}\n", infoReply(1000), {}},
    {"LargestId", "{\"id\":9223372036854775807,\"method\":\"info\"}\n", infoReply(INT64_MAX), {}},
    {"SmallestId", "{\"id\":-9223372036854775808,\"method\":\"info\"}\n", infoReply(INT64_MIN), {}},
    {"CrLf", "{\"id\":6,\"method\":\"info\"}\r\n", infoReply(6), {}},
    {"ParamsArray", "{\"id\":4,\"method\":\"info\",\"params\":[]}\n", infoReply(4), {}},
    {"ParamsString", "{\"id\":4,\"method\":\"info\",\"params\":\"x\"}\n", infoReply(4), {}},
    {"ParamsNull", "{\"id\":4,\"method\":\"info\",\"params\":null}\n", infoReply(4), {}},
    {"ParamsNumber", "{\"id\":4,\"method\":\"info\",\"params\":3}\n", infoReply(4), {}},
    {"UnknownMethod", "{\"id\":8,\"method\":\"Info\"}\n", unknownMethodReply(8, "Info"), {}},
    {"EmptyMethod", "{\"id\":8,\"method\":\"\"}\n", unknownMethodReply(8, ""), {}},
    {"FractionalId", "{\"id\":1.5,\"method\":\"info\"}\n", {}, badLine("{\"id\":1.5,\"method\":\"info\"}")},
    {"StringId", "{\"id\":\"3\",\"method\":\"info\"}\n", {}, badLine("{\"id\":\"3\",\"method\":\"info\"}")},
    {"IdAboveRange", "{\"id\":9223372036854775808,\"method\":\"info\"}\n", {},
     badLine("{\"id\":9223372036854775808,\"method\":\"info\"}")},
    // One below the smallest id: as a double it rounds to the smallest id.
    {"IdJustBelowRange", "{\"id\":-9223372036854775809,\"method\":\"info\"}\n", {},
     badLine("{\"id\":-9223372036854775809,\"method\":\"info\"}")},
    {"IdFarBelowRange", "{\"id\":-1e19,\"method\":\"info\"}\n", {}, badLine("{\"id\":-1e19,\"method\":\"info\"}")},
    {"IdFarOutOfRange", "{\"id\":1e300,\"method\":\"info\"}\n", {}, badLine("{\"id\":1e300,\"method\":\"info\"}")},
    {"MissingId", "{\"method\":\"info\"}\n", {}, badLine("{\"method\":\"info\"}")},
    {"MethodNotString", "{\"id\":1,\"method\":1}\n", {}, badLine("{\"id\":1,\"method\":1}")},
    {"TopLevelArray", "[1,2]\n", {}, badLine("[1,2]")},
    {"Blanks", "   \n", {}, badLine("   ")},
    {"BlanksAndTab", " \t \n", {}, badLine(" \t ")},
    {"BadLineKeepsItsCarriageReturn", "[1]\r\n", {}, badLine("[1]\r")},
    {"BadLineLoggedUnescaped", "caf\u00e9 \u2014 \"quoted\"\n", {}, badLine("caf\u00e9 \u2014 \"quoted\"")},
    {"EmptyLine", "\n", {}, {}},
    {"InvalidUtf8", "{\"id\":1,\"method\":\"info\xff\"}\n", {}, {}},
};

class RequestLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(RequestLine, IsAnsweredOrLoggedOnce) {
  const LineCase& c = GetParam();
  Transcript t = converse(kCompanion, c.input);

  ASSERT_TRUE(exitedWithZero(t.status));
  if (c.reply) {
    ASSERT_EQ(t.out.size(), 1u);
    EXPECT_EQ(parseReply(t.out[0]), *c.reply);
  } else {
    EXPECT_TRUE(t.out.empty()) << t.out[0];
  }
  EXPECT_EQ(t.outTail, "");

  ASSERT_GE(t.err.size(), 2u);
  std::vector<std::string> middle(t.err.begin() + 1, t.err.end() - 1);
  EXPECT_EQ(middle, c.logged ? std::vector<std::string>{*c.logged} : std::vector<std::string>{});
  EXPECT_EQ(t.err.back(), kStdinClosed);
}

INSTANTIATE_TEST_SUITE_P(Companion, RequestLine, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarnwick::e2e
