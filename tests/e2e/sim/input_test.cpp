// Key strokes, typing and the mouse through the simulated companion over
// pipes, checked against the desktop's log of events and waits.

#include <gtest/gtest.h>

#include <sstream>

#include "tests/e2e/sim/sim_session.h"

namespace tarnwick::e2e {
namespace {

using Lines = std::vector<std::string>;

// Posted events and waits as short lines: "down 4 0x20000", "up 0 0x0
// [233]", "sleep 8000", "mouse 6 1,2 c0", "scroll 5,6 -3 4".
Lines trace(const std::vector<Json>& log) {
  // Entries other than waits and events are dropped, so the expected lists depend on neither the
  // pasteboard nor other log entries.
  Lines lines;
  for (const Json& entry : log) {
    // std::hex stays set on a stream, so each entry gets a stream of its own.
    std::ostringstream out;
    if (entry["type"] == "sleep") {
      out << "sleep " << entry["us"];
    } else if (entry["type"] == "event") {
      const Json& e = entry["event"];
      int type = e["type"];
      if (type == 10 || type == 11) {
        // The flags are taken out as a plain integer because std::hex has no effect on a Json
        // value, which prints itself in decimal, as the key code before it does.
        out << (type == 10 ? "down " : "up ") << e["keyCode"] << " 0x" << std::hex << e["flags"].get<uint64_t>();
        if (!e["unicode"].empty()) out << " " << e["unicode"].dump();
      } else if (type == 22) {
        // Reading the coordinates as double prints 5.0 as "5" and still keeps 20.5; a Json value
        // would print "5.0".
        out << "scroll " << e["x"].get<double>() << "," << e["y"].get<double>() << " " << e["wheel1"] << " "
            << e["wheel2"];
      } else {
        out << "mouse " << type << " " << e["x"].get<double>() << "," << e["y"].get<double>() << " c"
            << e["clickState"];
      }
    } else {
      continue;
    }
    lines.push_back(out.str());
  }
  return lines;
}

TEST(SimInput, TypesKeysShiftedKeysAndText) {
  SimSession session(sceneDir() + "/input/editor.json");
  // The 20 ms delay shows up as "sleep 20000" after each character, the last one included. The
  // second call gives no delay and gets 30000.
  EXPECT_EQ(session.call("type-text", {{"text", "Hi!"}, {"interCharDelayMs", 20}}),
            Json({{"ok", true}, {"typed", 3}}));
  // "\r\n" counts as one Return, é as one character and the emoji as one, hence 3. The emoji
  // travels in a single key stroke as its two UTF-16 units, 55357 and 56832.
  EXPECT_EQ(session.call("type-text", {{"text", "\r\n\xC3\xA9\xF0\x9F\x98\x80"}}), Json({{"ok", true}, {"typed", 3}}));
  EXPECT_EQ(session.finish(), 0);
  // A shifted character is wrapped in its own press of key 56. The character's key-up still
  // carries the shift flag, and only the shift key-up after it goes back to 0x0. Characters
  // without a key here are posted as key 0 with their text attached.
  EXPECT_EQ(trace(session.log()),
            (Lines{"down 56 0x20000", "sleep 4000", "down 4 0x20000", "sleep 8000", "up 4 0x20000", "sleep 4000",
                   "up 56 0x0", "sleep 20000",
                   "down 34 0x0", "sleep 8000", "up 34 0x0", "sleep 20000",
                   "down 56 0x20000", "sleep 4000", "down 18 0x20000", "sleep 8000", "up 18 0x20000", "sleep 4000",
                   "up 56 0x0", "sleep 20000",
                   "down 36 0x0", "sleep 8000", "up 36 0x0", "sleep 30000",
                   "down 0 0x0 [233]", "sleep 8000", "up 0 0x0 [233]", "sleep 30000",
                   "down 0 0x0 [55357,56832]", "sleep 8000", "up 0 0x0 [55357,56832]", "sleep 30000"}));
}

TEST(SimInput, PressesKeysOrAnswersUnknownKey) {
  SimSession session(sceneDir() + "/input/editor.json");
  // Modifier names are accepted in either case, and their flags are combined: 0x100000 | 0x20000 =
  // 0x120000.
  EXPECT_EQ(session.call("press-key", {{"key", "Return"}, {"modifiers", {"CMD", "shift"}}}), Json({{"ok", true}}));
  // When both are given the key code wins over the name: the trace shows 36, the same key as
  // Return above.
  EXPECT_EQ(session.call("press-key", {{"key", "escape"}, {"keyCode", 36}}), Json({{"ok", true}}));
  const Json unknown = {{"code", "unknown-key"}, {"message", "key not recognised and no keyCode supplied"}};
  EXPECT_EQ(session.call("press-key")["error"], unknown);
  EXPECT_EQ(session.call("press-key", {{"key", "a"}})["error"], unknown);
  // 65536 is one more than 16 bits can hold, and it is refused instead of wrapping to key 0.
  EXPECT_EQ(session.call("press-key", {{"keyCode", 65536}})["error"], unknown);
  EXPECT_EQ(session.finish(), 0);
  // Only the two accepted presses appear, so the three refusals posted nothing.
  EXPECT_EQ(trace(session.log()), (Lines{"down 36 0x120000", "sleep 8000", "up 36 0x120000", "down 36 0x0",
                                         "sleep 8000", "up 36 0x0"}));
}

TEST(SimInput, ClicksAndScrolls) {
  SimSession session(sceneDir() + "/input/editor.json");
  // A double click is two full down and up pairs, with click state 1 on the first pair and 2 on
  // the second.
  EXPECT_EQ(session.call("click", {{"x", 10}, {"y", 20.5}, {"clickCount", 2}}), Json({{"ok", true}}));
  // In the log the vertical delta comes first: deltaY -3 is wheel1 and deltaX 4 is wheel2.
  EXPECT_EQ(session.call("scroll", {{"x", 5}, {"y", 6}, {"deltaX", 4}, {"deltaY", -3}}), Json({{"ok", true}}));
  // 3000000000 does not fit a signed 32-bit integer (at most 2147483647). The reply is a plain ok
  // false, and no scroll event follows in the trace.
  EXPECT_EQ(session.call("scroll", {{"deltaY", 3000000000LL}}), Json({{"ok", false}}));
  EXPECT_EQ(session.finish(), 0);
  EXPECT_EQ(trace(session.log()), (Lines{"mouse 1 10,20.5 c1", "mouse 2 10,20.5 c1", "mouse 1 10,20.5 c2",
                                         "mouse 2 10,20.5 c2", "scroll 5,6 -3 4"}));
}

TEST(SimInput, DragsInStepsWithTheirWaits) {
  struct Case {
    Json duration;
    size_t steps;
    uint64_t stepMicros;
  } cases[] = {{nullptr, 28, 16071}, {100, 9, 16666}, {960, 60, 16000}, {5000, 60, 50000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.duration.dump());
    // A session for each case keeps the log down to a single drag.
    SimSession session(sceneDir() + "/input/editor.json");
    Json params = {{"fromX", 0}, {"fromY", 0}, {"toX", 600}, {"toY", 300}};
    // The null case leaves the parameter out, which exercises the default duration.
    if (!c.duration.is_null()) params["durationMs"] = c.duration;
    EXPECT_EQ(session.call("drag", params), Json({{"ok", true}}));
    EXPECT_EQ(session.finish(), 0);
    Lines lines = trace(session.log());
    // The button press and its wait come first, then a move and a wait for each step, then the
    // last wait and the release. With 9 steps that is 22 lines: the moves sit at even indexes 2 to
    // 18, the closing wait at 20 and the release at 21.
    ASSERT_EQ(lines.size(), 2 + 2 * c.steps + 2);
    EXPECT_EQ(lines[0], "mouse 1 0,0 c1");
    EXPECT_EQ(lines[1], "sleep 120000");
    for (size_t i = 1; i <= c.steps; ++i) {
      EXPECT_EQ(lines[2 * i].substr(0, 8), "mouse 6 ");
      EXPECT_EQ(lines[2 * i + 1], "sleep " + std::to_string(c.stepMicros));
    }
    // The last step has to land exactly on the target, with no rounding left over from the steps
    // before it.
    EXPECT_EQ(lines[2 * c.steps], "mouse 6 600,300 c0");
    EXPECT_EQ(lines[2 * c.steps + 2], "sleep 80000");
    EXPECT_EQ(lines.back(), "mouse 2 600,300 c1");
  }
}

}  // namespace
}  // namespace tarnwick::e2e
