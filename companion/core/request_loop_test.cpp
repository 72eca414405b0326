#include "companion/core/request_loop.h"

#include <gtest/gtest.h>

#include "companion/core/dispatcher.h"
#include "companion/platform/headless/headless_desktop.h"
#include "companion/testing/captured_wire.h"

namespace tarnwick {
namespace {

TEST(LineBuffer, CutsLinesAcrossAndWithinPieces) {
  LineBuffer buffer;
  buffer.append("{\"id\":1");
  EXPECT_FALSE(buffer.nextLine());
  buffer.append("}\nsecond\nthi");
  EXPECT_EQ(buffer.nextLine(), "{\"id\":1}");
  EXPECT_EQ(buffer.nextLine(), "second");
  EXPECT_FALSE(buffer.nextLine());
  // 16 of the 19 buffered bytes are consumed by now, so this append first erases them; the kept
  // "thi" then joins "rd". The carriage return stays in the line, as only the line feed is cut.
  buffer.append("rd\r\n\n");
  EXPECT_EQ(buffer.nextLine(), "third\r");
  EXPECT_EQ(buffer.nextLine(), "");
  EXPECT_FALSE(buffer.nextLine());
}

TEST(LineBuffer, HoldsALongLineDeliveredByteByByte) {
  LineBuffer buffer;
  // Each search starts after the bytes already scanned. Starting over at the line's first byte
  // would examine about 200000 * 200000 / 2, or 20 billion, bytes in all.
  std::string line(200000, 'x');
  for (char c : line) {
    buffer.append(std::string_view(&c, 1));
    ASSERT_FALSE(buffer.nextLine());
  }
  buffer.append("\n");
  EXPECT_EQ(buffer.nextLine(), line);
}

// How one request line is answered: the reply line (or none) and the
// diagnostic (or none).
struct LineCase {
  std::string line;
  // No reply together with logged false means the line is dropped in silence.
  std::optional<Json> reply;
  bool logged;
};

TEST(HandleLine, AnswersWellFormedRequestsAndLogsTheRest) {
  const Json infoResult = info();
  auto ok = [&](int64_t id) { return Json{{"id", id}, {"ok", true}, {"result", infoResult}}; };
  const LineCase cases[] = {
      {R"({"id":7,"method":"info"})", ok(7), false},
      {R"({"id":2.0,"method":"info"})", ok(2), false},
      {R"({"id":-5,"method":"info","extra":[1]})", ok(-5), false},
      {R"({"id":4,"method":"info","params":[]})", ok(4), false},
      {R"({"id":4,"method":"info","params":null})", ok(4), false},
      {"{\"id\":1,\"method\":\"info\"}\r", ok(1), false},
      {R"({"id":9223372036854775807,"method":"info"})", ok(INT64_MAX), false},
      {R"({"id":1.5,"method":"info"})", std::nullopt, true},
      {R"({"id":"3","method":"info"})", std::nullopt, true},
      {R"({"id":null,"method":"info"})", std::nullopt, true},
      {R"({"id":9223372036854775808,"method":"info"})", std::nullopt, true},
      {R"({"id":1e400,"method":"info"})", std::nullopt, true},
      {R"({"method":"info"})", std::nullopt, true},
      {R"({"id":1})", std::nullopt, true},
      {R"({"id":1,"method":5})", std::nullopt, true},
      {"[1,2]", std::nullopt, true},
      {"   ", std::nullopt, true},
      {"not json", std::nullopt, true},
      {R"({"id":1,"method":"info"} x)", std::nullopt, true},
      {std::string(300, '[') + std::string(300, ']'), std::nullopt, true},
      {"", std::nullopt, false},
      {"{\"id\":1,\"method\":\"info\xff\"}", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    HeadlessDesktop desktop;
    Platform platform = desktop.platform();
    testing::CapturedWire captured;
    handleRawLine(MethodTable{infoRows(), {}}, platform, captured.wire, c.line);
    auto replies = captured.replies();
    if (c.reply) {
      ASSERT_EQ(replies.size(), 1u);
      EXPECT_EQ(replies[0], *c.reply);
    } else {
      EXPECT_TRUE(replies.empty());
    }
    std::string err = captured.err.contents();
    EXPECT_EQ(err, c.logged ? "[tarnwick-companion] bad request line: " + c.line + "\n" : "");
  }
}

}  // namespace
}  // namespace tarnwick
