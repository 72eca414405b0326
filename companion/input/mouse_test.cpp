#include "companion/input/mouse.h"

#include <gtest/gtest.h>

#include "companion/testing/input_trace.h"

namespace tarnwick {
namespace {

using testing::load;
using testing::totalWaitMicros;
using testing::trace;
using Lines = std::vector<std::string>;

TEST(Click, PostsPairsWithClickStatesForTheNamedButton) {
  struct Case {
    const char* button;
    // Counts are clamped to 1 through 3, so 0 and -4 still click once and 5 clicks three times.
    int64_t count;
    Lines events;
  } cases[] = {
      {"left", 1, {"mouse 1 10.5,20 b0 c1", "mouse 2 10.5,20 b0 c1"}},
      {"RIGHT", 0, {"mouse 3 10.5,20 b1 c1", "mouse 4 10.5,20 b1 c1"}},
      {"Middle", -4, {"mouse 25 10.5,20 b2 c1", "mouse 26 10.5,20 b2 c1"}},
      {"other", 2, {"mouse 1 10.5,20 b0 c1", "mouse 2 10.5,20 b0 c1", "mouse 1 10.5,20 b0 c2", "mouse 2 10.5,20 b0 c2"}},
      {"left",
       5,
       {"mouse 1 10.5,20 b0 c1", "mouse 2 10.5,20 b0 c1", "mouse 1 10.5,20 b0 c2", "mouse 2 10.5,20 b0 c2",
        "mouse 1 10.5,20 b0 c3", "mouse 2 10.5,20 b0 c3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button + std::string(" ") + std::to_string(c.count));
    auto d = load();
    Platform p = d->platform();
    EXPECT_TRUE(click(p, 10.5, 20, c.button, c.count));
    EXPECT_EQ(trace(*d), c.events);
  }
}

TEST(Click, StopsWhenAnEventCannotBeCreated) {
  // Three creations cover the first pair and the second press. The second release then fails, and
  // the trace shows that the second press was not posted on its own.
  auto d = load({{"eventCreationsBeforeFailure", 3}});
  Platform p = d->platform();
  EXPECT_FALSE(click(p, 1, 2, "left", 3));
  EXPECT_EQ(trace(*d), (Lines{"mouse 1 1,2 b0 c1", "mouse 2 1,2 b0 c1"}));
  auto none = load({{"eventSource", false}});
  Platform q = none->platform();
  EXPECT_FALSE(click(q, 1, 2, "left", 1));
  EXPECT_TRUE(none->log().empty());
}

TEST(Mouse, ReportsFailureWhenTheDesktopDidNotTakeTheEvents) {
  // The desktop is lost after one event: the click's release, the scroll and
  // the drag's end never arrive, and none of them is reported as done.
  auto d = load({{"eventsTakenBeforeLoss", 1}});
  Platform p = d->platform();
  EXPECT_FALSE(click(p, 1, 2, "left", 1));
  EXPECT_FALSE(scroll(p, 1, 2, 0, 5));
  Json params = {{"fromX", 0}, {"fromY", 0}, {"toX", 5}, {"toY", 5}};
  EXPECT_EQ(drag(p, &params), Json({{"ok", false}}));
  Lines events;
  for (const std::string& line : trace(*d))
    if (line.starts_with("mouse") || line.starts_with("scroll")) events.push_back(line);
  EXPECT_EQ(events, (Lines{"mouse 1 1,2 b0 c1"}));
}

TEST(Scroll, PostsOnePixelEventVerticalWheelFirst) {
  auto d = load();
  Platform p = d->platform();
  // A horizontal delta of 4 and a vertical one of -3 appear as "-3 4", because the vertical wheel
  // comes first.
  EXPECT_TRUE(scroll(p, 5, 6, 4, -3));
  // Zero deltas are not treated as nothing to do; the event is still posted.
  EXPECT_TRUE(scroll(p, 0, 0, 0, 0));
  // Both ends of the 32-bit range are accepted, and the next test goes one past each of them.
  EXPECT_TRUE(scroll(p, 0, 0, INT32_MIN, INT32_MAX));
  EXPECT_EQ(trace(*d), (Lines{"scroll 5,6 u0 w2 -3 4", "scroll 0,0 u0 w2 0 0", "scroll 0,0 u0 w2 2147483647 -2147483648"}));
}

TEST(Scroll, RefusesDeltasOutsideTheSigned32BitRange) {
  // The limits are widened to 64 bits before the addition and subtraction, which would overflow in
  // 32 bits.
  for (auto [dx, dy] : {std::pair<int64_t, int64_t>{int64_t{INT32_MAX} + 1, 0}, {0, int64_t{INT32_MIN} - 1}}) {
    auto d = load();
    Platform p = d->platform();
    EXPECT_FALSE(scroll(p, 0, 0, dx, dy));
    EXPECT_TRUE(d->log().empty());
  }
}

std::string mouseLine(int type, double x, double y, int clickState) {
  return testing::traceLine({{"type", "event"},
                             {"tap", kCGHIDEventTap},
                             {"event", {{"type", type}, {"x", x}, {"y", y}, {"button", 0}, {"clickState", clickState}}}});
}

// The moves and waits of a drag: press, 120 ms, t steps each followed by its
// wait, 80 ms, release.
Lines dragTrace(double fromX, double fromY, double toX, double toY, int64_t steps, uint64_t stepMicros) {
  Lines lines{mouseLine(kCGEventLeftMouseDown, fromX, fromY, 1), "sleep 120000"};
  for (int64_t i = 1; i <= steps; ++i) {
    double f = static_cast<double>(i) / static_cast<double>(steps);
    // The operations are in the same order as in the drag itself, because regrouping them could
    // round differently and change the printed coordinates.
    double x = i == steps ? toX : fromX + (toX - fromX) * f;
    double y = i == steps ? toY : fromY + (toY - fromY) * f;
    lines.push_back(mouseLine(kCGEventLeftMouseDragged, x, y, 0));
    lines.push_back("sleep " + std::to_string(stepMicros));
  }
  lines.push_back("sleep 80000");
  lines.push_back(mouseLine(kCGEventLeftMouseUp, toX, toY, 1));
  return lines;
}

TEST(Drag, StepsAndWaitsFollowTheDuration) {
  struct Case {
    // Null means the key is left out of the params. Both 2.5 and the string "900" are not exact
    // integers, so they give the same 28 steps as the 450 ms default.
    Json duration;
    int64_t steps;
    uint64_t stepMicros;
    uint64_t totalMicros;
  } cases[] = {
      {nullptr, 28, 16071, 120000 + 28 * 16071 + 80000},  {2.5, 28, 16071, 120000 + 28 * 16071 + 80000},
      {100, 9, 16666, 120000 + 9 * 16666 + 80000},         {960, 60, 16000, 120000 + 960000 + 80000},
      {5000, 60, 50000, 120000 + 3000000 + 80000},         {"900", 28, 16071, 120000 + 28 * 16071 + 80000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.duration.dump());
    Json params = {{"fromX", 10}, {"fromY", 20.5}, {"toX", 110}, {"toY", -20}};
    if (!c.duration.is_null()) params["durationMs"] = c.duration;
    auto d = load();
    Platform p = d->platform();
    EXPECT_EQ(drag(p, &params), Json({{"ok", true}}));
    EXPECT_EQ(trace(*d), dragTrace(10, 20.5, 110, -20, c.steps, c.stepMicros));
    // Summed apart from the trace, this checks the whole time: a 960 ms drag takes 1160000
    // microseconds with both settling waits.
    EXPECT_EQ(totalWaitMicros(*d), c.totalMicros);
  }
}

TEST(Drag, LastStepLandsExactlyOnTheTarget) {
  Json params = {{"fromX", 0.1}, {"fromY", 0.1}, {"toX", 0.3}, {"toY", 0.7}, {"durationMs", 150}};
  auto d = load();
  Platform p = d->platform();
  drag(p, &params);
  // The log ends with the last move, its step wait, the wait before release and the release, so
  // the last move is fourth from the end.
  const Json& last = d->log()[d->log().size() - 4]["event"];
  EXPECT_EQ(last["type"], kCGEventLeftMouseDragged);
  // Compared for exact equality, since a tolerance would hide a last step that was interpolated
  // rather than set to the target.
  EXPECT_EQ(last["x"].get<double>(), 0.3);
  EXPECT_EQ(last["y"].get<double>(), 0.7);
}

TEST(Drag, RefusesMissingOrNonNumericCoordinates) {
  // The cases are no params at all, a missing toY, a coordinate given as a string, and an array in
  // place of an object.
  const Json cases[] = {nullptr, {{"fromX", 1}, {"fromY", 2}, {"toX", 3}},
                        {{"fromX", "1"}, {"fromY", 2}, {"toX", 3}, {"toY", 4}}, Json::array()};
  for (const Json& params : cases) {
    SCOPED_TRACE(params.dump());
    auto d = load();
    Platform p = d->platform();
    EXPECT_EQ(drag(p, params.is_null() ? nullptr : &params), Json({{"ok", false}}));
    EXPECT_TRUE(d->log().empty());
  }
}

TEST(Drag, OnTheSpotStillPressesMovesAndReleases) {
  Json params = {{"fromX", 5}, {"fromY", 5}, {"toX", 5}, {"toY", 5}, {"durationMs", 150}};
  auto d = load();
  Platform p = d->platform();
  EXPECT_EQ(drag(p, &params), Json({{"ok", true}}));
  // With no distance to cover, the 150 ms drag still makes its nine moves, all at the same point.
  EXPECT_EQ(trace(*d), dragTrace(5, 5, 5, 5, 9, 16666));
}

TEST(Drag, StopsAtOnceWhenAMoveCannotBeCreated) {
  // 150 ms gives nine steps over 90 units, so the moves fall at 10, 20 and so on. A drag creates
  // each event just before posting it, so three creations cover the press and two moves.
  Json params = {{"fromX", 0}, {"fromY", 0}, {"toX", 90}, {"toY", 0}, {"durationMs", 150}};
  auto d = load({{"eventCreationsBeforeFailure", 3}});
  Platform p = d->platform();
  EXPECT_EQ(drag(p, &params), Json({{"ok", false}}));
  EXPECT_EQ(trace(*d), (Lines{"mouse 1 0,0 b0 c1", "sleep 120000", "mouse 6 10,0 b0 c0", "sleep 16666",
                              "mouse 6 20,0 b0 c0", "sleep 16666"}));
}

}  // namespace
}  // namespace tarnwick
