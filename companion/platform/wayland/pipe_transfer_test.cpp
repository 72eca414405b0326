/*
 * Runs the transfer functions over real pipes, with both ends in one thread; that works only
 * because neither end blocks. The cases are a large transfer in turns, an idle or departed peer,
 * and an empty transfer.
 */
#include "companion/platform/wayland/pipe_transfer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

namespace tarnwick::wayland {
namespace {

// A non-blocking pipe, both ends closed at the end of the test.
struct Pipe {
  Pipe() {
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
    // Writing to a pipe without a reader would otherwise end the process by signal instead of
    // returning an error. The setting holds for the whole process and outlasts the test.
    std::signal(SIGPIPE, SIG_IGN);
  }
  ~Pipe() {
    closeEnd(0);
    closeEnd(1);
  }
  void closeEnd(int i) {
    if (ends[i] >= 0) ::close(ends[i]);
    // Marks the end as closed, so the destructor does not close the same number a second time.
    ends[i] = -1;
  }
  int ends[2] = {-1, -1};
};

TEST(PipeTransfer, SeveralMegabytesArriveByteForByteInPieces) {
  std::string data(5 * 1024 * 1024 + 17, '\0');
  // The shifted term changes every 4096 bytes: byte 0 is 0 and byte 4096 is 1, although i * 131
  // gives the same low byte for both. Swapped or lost blocks therefore show up.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 + (i >> 12));
  Pipe pipe;
  std::string received;
  size_t offset = 0;
  int rounds = 0;
  PipeProgress written = PipeProgress::More, read = PipeProgress::More;
  // The limit on rounds turns a stalled transfer into a failure rather than an endless loop.
  while (read == PipeProgress::More && rounds++ < 10000) {
    if (written == PipeProgress::More) {
      written = writeAvailable(pipe.ends[1], data, offset);
      // The reader sees the end of file only after the write end is closed.
      if (written == PipeProgress::Done) pipe.closeEnd(1);
    }
    read = readAvailable(pipe.ends[0], received);
  }
  EXPECT_EQ(written, PipeProgress::Done);
  EXPECT_EQ(read, PipeProgress::Done);
  EXPECT_GT(rounds, 2);  // the pipe never held it all at once
  EXPECT_TRUE(received == data);
}

TEST(PipeTransfer, NothingToMoveNeverBlocksAndAGoneReaderFails) {
  Pipe pipe;
  std::string received = "kept";
  EXPECT_EQ(readAvailable(pipe.ends[0], received), PipeProgress::More);
  EXPECT_EQ(received, "kept");

  // A reader that never reads: the writer fills the pipe and is told to
  // wait, not blocked.
  std::string data(4 * 1024 * 1024, 'x');
  size_t offset = 0;
  EXPECT_EQ(writeAvailable(pipe.ends[1], data, offset), PipeProgress::More);
  EXPECT_GT(offset, 0u);
  EXPECT_LT(offset, data.size());

  pipe.closeEnd(0);
  EXPECT_EQ(writeAvailable(pipe.ends[1], data, offset), PipeProgress::Failed);
}

TEST(PipeTransfer, AnEmptyWriteIsDoneAtOnceAndReadsAsAnEmptyFile) {
  Pipe pipe;
  size_t offset = 0;
  EXPECT_EQ(writeAvailable(pipe.ends[1], "", offset), PipeProgress::Done);
  pipe.closeEnd(1);
  std::string received;
  EXPECT_EQ(readAvailable(pipe.ends[0], received), PipeProgress::Done);
  EXPECT_EQ(received, "");
}

}  // namespace
}  // namespace tarnwick::wayland
