#include "mcp/call_bounds.h"

#include <gtest/gtest.h>

namespace tarnwick::mcp {
namespace {

using namespace std::chrono_literals;

milliseconds typingBound(const std::string& text) { return callBound({"type-text", {{"text", text}}}); }

TEST(CallBounds, TypingIsBoundByTheCharactersTyped) {
  // The companion's slowest character: a 40 ms pause and 16 ms of holds (a
  // shifted key); the bound grows by at least that for each one.
  EXPECT_GE(typingBound(std::string(1000, 'A')) - typingBound(""), 1000 * 56ms);
  // A character of several code points is typed as one.
  EXPECT_EQ(typingBound("e\u0301\U0001F469\u200D\U0001F4BB"), typingBound("ab"));
  EXPECT_GE(typingBound("a"), callBound({"press-key", {}}));
}

// On GNOME the first input or capture of a companion first makes mutter's
// remote-desktop session, which may take 8.5 s on a loaded machine: a bound
// below that would end a companion that was about to answer.
TEST(CallBounds, InputAndCaptureOutlastTheMakingOfAGnomeSession) {
  for (const char* method : {"click", "scroll", "press-key", "drag", "type-text", "capture-frame", "paste-text"}) {
    SCOPED_TRACE(method);
    EXPECT_GE(callBound({method, {}}), 8500ms + 5s);
  }
}

}  // namespace
}  // namespace tarnwick::mcp
