/*
 * Feeds chunks to small tails, from one thread or two, and compares the snapshot's text or byte
 * count with the expected value.
 */
#include "privileged/tail.h"

#include <thread>

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

TEST(Tail, KeepsTheLastLimitBytesAndCountsAll) {
  // Chunks in bytes of a limit-4 tail, and the text kept afterwards.
  const struct {
    std::vector<std::string> chunks;
    std::string kept;
    // Counts what was added, not what was kept: 3 + 0 + 7 gives 10 while four bytes stay.
    int64_t bytes;
  } cases[] = {
      {{}, "", 0},
      {{"ab"}, "ab", 2},
      {{"abcd"}, "abcd", 4},
      {{"abcdef"}, "cdef", 6},
      {{"ab", "cd", "ef"}, "cdef", 6},
      {{"abc", "", "defghij"}, "ghij", 10},
      {{"a", "b", "c", "d", "e"}, "bcde", 5},
  };
  for (const auto& c : cases) {
    Tail tail(4);
    std::string trace;
    for (const std::string& chunk : c.chunks) {
      tail.add(chunk);
      trace += chunk + "|";
    }
    SCOPED_TRACE(trace);
    Tail::Snapshot snapshot = tail.result();
    EXPECT_EQ(snapshot.text, c.kept);
    EXPECT_EQ(snapshot.bytes, c.bytes);
  }
}

TEST(Tail, ReplacesACutOrInvalidSequenceWithReplacementCharacter) {
  const std::string replacement = "\xEF\xBF\xBD";
  // Six bytes meet a limit of five, so the first C3 goes and its A9 is left alone, which decodes
  // to one U+FFFD.
  Tail cut(5);
  cut.add("\xC3\xA9\xC3\xA9\xC3\xA9");  // three two-byte characters; the cut keeps half of the first
  EXPECT_EQ(cut.result().text, replacement + "\xC3\xA9\xC3\xA9");

  Tail invalid(8);
  // The literal is split because "b" would otherwise be read as a further hex digit of the escape.
  invalid.add("a\xFF" "b");
  EXPECT_EQ(invalid.result().text, "a" + replacement + "b");
}

TEST(Tail, CountsEveryByteFromConcurrentWriters) {
  Tail tail(1024);
  auto writer = [&] {
    for (int i = 0; i < 10000; ++i) tail.add("0123456789");
  };
  std::thread a(writer), b(writer);
  a.join();
  b.join();
  Tail::Snapshot snapshot = tail.result();
  EXPECT_EQ(snapshot.bytes, 200000);
  EXPECT_EQ(snapshot.text.size(), 1024u);
}

}  // namespace
}  // namespace tarnwick
