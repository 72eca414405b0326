// The companion's life on its standard streams: the ready line, end of
// input, a host that stops reading or reads slowly from a non-blocking
// pipe, and diagnostics that arrive whole.

#include <thread>

#include "child_process.h"
#include "companion_wire.h"

namespace tarnwick::e2e {
namespace {

TEST(Streams, FirstDiagnosticIsTheReadyLineWithTheRealPid) {
  ChildProcess child(kCompanion);
  EXPECT_EQ(child.readLine(Stream::Err), readyLine(child.pid()));
  child.closeStdin();
  EXPECT_EQ(child.readLines(Stream::Err), std::vector<std::string>{kStdinClosed});
  EXPECT_TRUE(child.readLines(Stream::Out).empty());
  EXPECT_TRUE(exitedWithZero(child.wait()));
}

TEST(Streams, ClosedStdoutDoesNotEndTheLoop) {
  ChildProcess child(kCompanion);
  ASSERT_TRUE(child.readLine(Stream::Err));
  child.closeStdout();
  std::string requests;
  for (int i = 0; i < 100; ++i) requests += "{\"id\":" + std::to_string(i) + ",\"method\":\"info\"}\n";
  ASSERT_TRUE(child.write(requests));
  // A bad line after the lost replies shows that input is still read.
  ASSERT_TRUE(child.write("[after]\n"));
  EXPECT_EQ(child.readLine(Stream::Err), diagnostic("bad request line: [after]"));
  ASSERT_TRUE(child.write("{\"id\":1,\"method\":\"info\"}\n"));
  child.closeStdin();
  EXPECT_EQ(child.readLines(Stream::Err), std::vector<std::string>{kStdinClosed});
  EXPECT_TRUE(exitedWithZero(child.wait()));
}

TEST(Streams, NonBlockingStdoutWithASlowReaderGetsWholeLines) {
  ChildProcess child(kCompanion, {.nonBlockingStdout = true});
  // Many small replies and a few far larger than the pipe holds.
  const std::string bigMethod(300000, 'b');
  std::string input;
  std::vector<int64_t> ids;
  for (int64_t id = 0; id < 600; ++id) {
    bool big = id % 150 == 75;
    input += "{\"id\":" + std::to_string(id) + ",\"method\":\"" + (big ? bigMethod : "info") + "\"}\n";
    ids.push_back(id);
  }
  std::thread writer([&] {
    child.write(input);
    child.closeStdin();
  });

  std::string received;
  for (std::string chunk; !(chunk = child.readChunk(Stream::Out)).empty();) {
    received += chunk;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  writer.join();

  size_t start = 0;
  for (size_t i = 0; i < ids.size(); ++i) {
    size_t lf = received.find('\n', start);
    ASSERT_NE(lf, std::string::npos) << "missing reply " << i;
    Json reply = parseReply(received.substr(start, lf - start));
    ASSERT_EQ(reply["id"], ids[i]);
    ASSERT_EQ(reply["ok"], ids[i] % 150 != 75);
    start = lf + 1;
  }
  EXPECT_EQ(received.size(), start) << "bytes after the last reply";
  EXPECT_TRUE(exitedWithZero(child.wait()));
}

TEST(Streams, EachDiagnosticArrivesWhole) {
  ChildProcess child(kCompanion);
  std::string input;
  std::string expected = readyLine(child.pid()) + "\n";
  for (int i = 0; i < 400; ++i) {
    // Lengths up to the size a pipe delivers atomically.
    std::string line = "[" + std::string(static_cast<size_t>(i * 37 % 4000), 'd');
    input += line + "\n";
    expected += diagnostic("bad request line: " + line) + "\n";
  }
  expected += kStdinClosed + "\n";
  std::thread writer([&] {
    child.write(input);
    child.closeStdin();
  });

  // A line written in one go cannot be caught half-way by a reader.
  std::string received;
  for (std::string chunk; !(chunk = child.readChunk(Stream::Err)).empty();) {
    EXPECT_EQ(chunk.back(), '\n') << "a read ended inside a diagnostic, after " << received.size() << " bytes";
    received += chunk;
  }
  writer.join();
  EXPECT_TRUE(received == expected) << "stderr differs from the expected diagnostics";
  EXPECT_TRUE(exitedWithZero(child.wait()));
}

}  // namespace
}  // namespace tarnwick::e2e
