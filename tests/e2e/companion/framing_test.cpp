// How standard input is cut into requests: lines in any number of pieces,
// several per write, of any length, answered strictly in order.

#include <string>
#include <vector>

#include "child_process.h"
#include "companion_wire.h"

namespace tarnwick::e2e {
namespace {

std::string infoRequest(int64_t id) { return "{\"id\":" + std::to_string(id) + ",\"method\":\"info\"}\n"; }

// Each 100 ms wait has to run out in full with nothing on standard output. The reply is then taken
// with readLine, so the empty talk at the end, which closes standard input and drains the stream,
// would show a second answer.
TEST(Framing, RequestSplitAcrossWritesIsAnsweredOnceAfterItsLineFeed) {
  ChildProcess child(kCompanion);
  ASSERT_TRUE(child.write("{\"id\":1,\"meth"));
  EXPECT_FALSE(child.readable(Stream::Out, milliseconds(100)));
  // Complete JSON is still not a line until its line feed.
  ASSERT_TRUE(child.write("od\":\"info\"}"));
  EXPECT_FALSE(child.readable(Stream::Out, milliseconds(100)));
  ASSERT_TRUE(child.write("\n"));

  std::optional<std::string> reply = child.readLine(Stream::Out);
  ASSERT_TRUE(reply);
  EXPECT_EQ(parseReply(*reply), infoReply(1));
  Transcript rest = child.talk("");
  EXPECT_TRUE(rest.out.empty());
  EXPECT_TRUE(exitedWithZero(rest.status));
}

TEST(Framing, TwoRequestsInOneWriteAreBothAnsweredInOrder) {
  Transcript t = converse(kCompanion, infoRequest(2) + "{\"id\":1,\"method\":\"nope\"}\n");
  ASSERT_EQ(t.out.size(), 2u);
  EXPECT_EQ(parseReply(t.out[0]), infoReply(2));
  EXPECT_EQ(parseReply(t.out[1]), unknownMethodReply(1, "nope"));
}

// The two diagnostics are the ready line and the closing line, so the fragment for id 5 is neither
// answered nor logged as a bad line.
TEST(Framing, UnterminatedLastLineIsDiscardedAtEndOfInput) {
  Transcript t = converse(kCompanion, infoRequest(4) + "{\"id\":5,\"method\":\"info\"}");
  ASSERT_EQ(t.out.size(), 1u);
  EXPECT_EQ(parseReply(t.out[0]), infoReply(4));
  ASSERT_EQ(t.err.size(), 2u);
  EXPECT_EQ(t.err[1], kStdinClosed);
  EXPECT_EQ(t.errTail, "");
  EXPECT_TRUE(exitedWithZero(t.status));
}

TEST(Framing, ManyRequestsAreAnsweredInArrivalOrder) {
  // Good and bad lines interleaved, ids in no particular order, all in one
  // stream that the pipe delivers in whatever pieces it likes.
  std::string input;
  std::vector<int64_t> answered;
  std::vector<std::string> logged;
  for (int i = 0; i < 2000; ++i) {
    // Since 2003 is prime and i stays below it, no id repeats, and negative ids occur too: i = 0
    // gives -1000, i = 1 gives 910, i = 4 gives 631. A swapped pair of replies therefore cannot go
    // unnoticed.
    int64_t id = (i * 7919) % 2003 - 1000;
    switch (i % 4) {
      case 0: input += infoRequest(id); answered.push_back(id); break;
      case 1: input += "{\"id\":" + std::to_string(id) + ",\"method\":\"m" + std::to_string(i) + "\"}\n";
              answered.push_back(id); break;
      case 2: input += "[" + std::to_string(i) + "]\n"; logged.push_back("[" + std::to_string(i) + "]"); break;
      // Only the line feed is cut off, so the line is a lone carriage return. It is not empty and
      // must be logged.
      case 3: input += "\r\n"; logged.push_back("\r"); break;
    }
  }
  Transcript t = converse(kCompanion, input);

  ASSERT_EQ(t.out.size(), answered.size());
  for (size_t i = 0; i < answered.size(); ++i) {
    Json reply = parseReply(t.out[i]);
    ASSERT_EQ(reply["id"], answered[i]) << "reply " << i;
  }
  // The two extra lines are the ready line in front and the closing line at the end, hence the
  // offset of one below.
  ASSERT_EQ(t.err.size(), logged.size() + 2);
  for (size_t i = 0; i < logged.size(); ++i) ASSERT_EQ(t.err[i + 1], diagnostic("bad request line: " + logged[i]));
  EXPECT_TRUE(exitedWithZero(t.status));
}

TEST(Framing, LinesOfSeveralMegabytesAreHandledWhole) {
  const std::string big(3 << 20, 'm');
  const std::string badLine = "[" + big;
  Transcript t = converse(kCompanion, "{\"id\":1,\"method\":\"" + big + "\"}\n" + badLine + "\n" + infoRequest(2));
  ASSERT_EQ(t.out.size(), 2u);
  EXPECT_EQ(parseReply(t.out[0]), unknownMethodReply(1, big));
  EXPECT_EQ(parseReply(t.out[1]), infoReply(2));
  ASSERT_EQ(t.err.size(), 3u);
  // Comparing inside EXPECT_TRUE makes a failure print the size instead of two strings of over 3
  // MB each.
  EXPECT_TRUE(t.err[1] == diagnostic("bad request line: " + badLine)) << "diagnostic of " << t.err[1].size()
                                                                      << " bytes";
}

}  // namespace
}  // namespace tarnwick::e2e
