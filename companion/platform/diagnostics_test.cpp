#include "companion/platform/diagnostics.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "companion/testing/captured_wire.h"

namespace tarnwick {
namespace {

TEST(Diagnostics, LogWritesOnTheDescriptorSetAndGivesBackThePreviousOne) {
  testing::MemoryStream first;
  testing::MemoryStream second;
  int original = setDiagnosticFd(first.fd());
  log("one");
  EXPECT_EQ(setDiagnosticFd(second.fd()), first.fd());
  log("two");
  logTo(first.fd(), "three");
  EXPECT_EQ(setDiagnosticFd(original), second.fd());
  EXPECT_EQ(first.contents(), "[tarnwick-companion] one\n[tarnwick-companion] three\n");
  EXPECT_EQ(second.contents(), "[tarnwick-companion] two\n");
}

// Lines far longer than a pipe takes in one write, from several threads at
// once, through a pipe that a slow reader drains: each arrives whole.
TEST(Diagnostics, LinesFromManyThreadsNeverMix) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  std::string received;
  std::thread reader([&] {
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) received.append(buf, static_cast<size_t>(n));
  });
  constexpr int kThreads = 4;
  constexpr int kLines = 8;
  const size_t length = 200 * 1024;
  int original = setDiagnosticFd(fds[1]);
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      std::string message(length, static_cast<char>('a' + t));
      for (int i = 0; i < kLines; ++i) {
        // Half through the process-wide stream, half to the descriptor.
        if (i % 2) {
          logTo(fds[1], message);
        } else {
          log(message);
        }
      }
    });
  }
  for (std::thread& w : writers) w.join();
  setDiagnosticFd(original);
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);

  const std::string prefix = "[tarnwick-companion] ";
  size_t lines = 0;
  for (size_t start = 0; start < received.size(); ++lines) {
    size_t end = received.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    std::string line = received.substr(start, end - start);
    start = end + 1;
    ASSERT_EQ(line.size(), prefix.size() + length);
    ASSERT_EQ(line.substr(0, prefix.size()), prefix);
    ASSERT_EQ(line.find_first_not_of(line[prefix.size()], prefix.size()), std::string::npos);
  }
  EXPECT_EQ(lines, size_t{kThreads * kLines});
}

}  // namespace
}  // namespace tarnwick
