#include "companion/windows/window_op.h"

#include <gtest/gtest.h>

#include "companion/testing/desktop_scenes.h"

namespace tarnwick {
namespace {

using desktoptest::call;
using desktoptest::entries;
using desktoptest::load;
using desktoptest::windowsScene;


// The ids of the elements that actions were performed on, in order.
std::vector<std::string> actedOn(const sim::SimDesktop& desktop) {
  std::vector<std::string> ids;
  for (const Json& e : entries(desktop.log(), "action")) ids.push_back(e["element"].get<std::string>());
  return ids;
}

TEST(WindowOp, RefusesWithoutAccessibilityBeforeReadingAnything) {
  Json scene = windowsScene();
  scene["trusted"] = false;
  auto desktop = load(scene);
  EXPECT_EQ(call(*desktop, "window-op", {{"pid", 812}, {"windowId", 31}, {"op", "focus"}}),
            (Json{{"ok", false}, {"code", "permission-denied"}, {"frontmost", false}}));
  // A zero count shows that the permission test comes before the window lookup.
  EXPECT_EQ(desktop->calls().count("copyWindowInfo"), 0u);
}

TEST(WindowOp, RefusesBadParametersWithoutTouchingTheWindow) {
  // The numeric cases sit just outside a rule: 3000000000 exceeds the int32_t maximum of
  // 2147483647, and 4294967296 is one more than a uint32_t holds. "shrink" and the incomplete or
  // mistyped move and resize cases pass readRequest and are refused only after window 31 has been
  // found.
  const Json cases[] = {
      nullptr,
      {{"windowId", 31}, {"op", "focus"}},
      {{"pid", "812"}, {"windowId", 31}, {"op", "focus"}},
      {{"pid", 3000000000LL}, {"windowId", 31}, {"op", "focus"}},
      {{"pid", 812}, {"windowId", -1}, {"op", "focus"}},
      {{"pid", 812}, {"windowId", 4294967296LL}, {"op", "focus"}},
      {{"pid", 812}, {"windowId", 31.5}, {"op", "focus"}},
      {{"pid", 812}, {"windowId", 31}},
      {{"pid", 812}, {"windowId", 31}, {"op", 1}},
      {{"pid", 812}, {"windowId", 31}, {"op", "shrink"}},
      {{"pid", 812}, {"windowId", 31}, {"op", "move"}, {"x", 10.5}, {"y", 5}},
      {{"pid", 812}, {"windowId", 31}, {"op", "move"}, {"x", "10"}, {"y", 5}},
      {{"pid", 812}, {"windowId", 31}, {"op", "resize"}, {"width", 300}},
  };
  for (const Json& params : cases) {
    SCOPED_TRACE(params.dump());
    // A fresh desktop for each case keeps the log free of entries from earlier cases.
    auto desktop = load(windowsScene());
    EXPECT_EQ(call(*desktop, "window-op", params), (Json{{"ok", false}, {"code", "bad-params"}, {"frontmost", false}}));
    EXPECT_TRUE(entries(desktop->log(), "set").empty());
    // No run-loop entry means the refusal returned before the settling wait.
    EXPECT_TRUE(entries(desktop->log(), "run-loop").empty());
  }
}

// Focus is used as the probe because its AXRaise action is logged with the element's id, which
// reveals the window that was chosen.
TEST(WindowOp, MatchesTheAccessibilityWindowByFrameThenTitle) {
  struct Case {
    int64_t windowId;
    int pid;
    const char* raised;  // nullptr: not found
  };
  const Case cases[] = {
      {31, 812, "beta"},     // same frame as alpha; the title decides
      {32, 812, "alpha"},    // neither title equals: first by frame
      {33, 812, "alpha"},    // no window-server title
      {34, 812, "near"},     // off by 2 points in every dimension
      {35, 812, nullptr},    // off by 2.5 points in x
      {36, 812, nullptr},    // owned by another process
      {99, 812, nullptr},    // no such window
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.windowId);
    auto desktop = load(windowsScene());
    Json result = call(*desktop, "window-op", {{"pid", c.pid}, {"windowId", c.windowId}, {"op", "focus"}});
    if (!c.raised) {
      EXPECT_EQ(result, (Json{{"ok", false}, {"code", "window-not-found"}, {"frontmost", false}}));
      EXPECT_TRUE(actedOn(*desktop).empty());
      continue;
    }
    EXPECT_EQ(result["ok"], true);
    // Comparing the whole list also proves that no second window was raised.
    EXPECT_EQ(actedOn(*desktop), std::vector<std::string>{c.raised});
  }
}

TEST(WindowOp, FrameToleranceIsTwoPointsInEachDimension) {
  // Window 34 has bounds 300, 200, 400, 300; "near" is moved against it.
  struct Case {
    double x, y, w, h;
    bool found;
  };
  // The first case is off by exactly 2 in all four values, with mixed signs, and must match. Each
  // of the others is off by 2.5 in a single value, so dropping any one comparison from framesAgree
  // would make a case fail.
  const Case cases[] = {
      {298, 202, 398, 302, true},   {297.5, 200, 400, 300, false}, {300, 202.5, 400, 300, false},
      {300, 200, 402.5, 300, false}, {300, 200, 400, 297.5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << "," << c.w << "," << c.h);
    Json scene = windowsScene();
    // This is a reference into the scene, so the edits below change what is loaded; it relies on
    // "near" being the third window of the first application.
    Json& near = scene["applications"][0]["element"]["windows"][2];
    near["attributes"]["AXPosition"] = {{"point", {c.x, c.y}}};
    near["attributes"]["AXSize"] = {{"size", {c.w, c.h}}};
    auto desktop = load(scene);
    Json result = call(*desktop, "window-op", {{"pid", 812}, {"windowId", 34}, {"op", "focus"}});
    EXPECT_EQ(result["ok"], c.found) << result.dump();
    // A successful reply has no "code" key, hence the empty default.
    EXPECT_EQ(result.value("code", ""), c.found ? "" : "window-not-found");
  }
}

TEST(WindowOp, FocusMakesMainRaisesActivatesThenWaits) {
  auto desktop = load(windowsScene());
  Json result = call(*desktop, "window-op", {{"pid", 812}, {"windowId", 31}, {"op", "focus"}});
  EXPECT_EQ(result, (Json{{"ok", true}, {"frontmost", true}, {"frame", {{"x", 100}, {"y", 80}, {"w", 800}, {"h", 600}}}}));
  std::vector<std::string> steps;
  // Only these four kinds of entry are kept, so other logged calls do not disturb the comparison,
  // while the order among the four is still checked.
  for (const Json& e : desktop->log()) {
    if (e["type"] == "set") steps.push_back("set " + e["element"].get<std::string>() + " " + e["attribute"].get<std::string>() + "=" + e["value"].dump());
    if (e["type"] == "action") steps.push_back("action " + e["element"].get<std::string>() + " " + e["action"].get<std::string>());
    if (e["type"] == "activate") steps.push_back("activate " + e["pid"].dump() + " " + e["options"].dump());
    if (e["type"] == "run-loop") steps.push_back("run-loop " + e["seconds"].dump());
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"set beta AXMain=true", "action beta AXRaise", "activate 812 0",
                                             "run-loop 0.3"}));
}

TEST(WindowOp, MoveAndResizeReportTheNewFrame) {
  auto desktop = load(windowsScene());
  // 25.0 is accepted as an integer because it has no fraction, unlike the 10.5 refused above.
  // Window 34 resolves to "near", whose own size of 402 by 298 is reported unchanged, not the 400
  // by 300 of the window-server bounds.
  Json moved = call(*desktop, "window-op", {{"pid", 812}, {"windowId", 34}, {"op", "move"}, {"x", -40}, {"y", 25.0}});
  EXPECT_EQ(moved, (Json{{"ok", true}, {"frontmost", false}, {"frame", {{"x", -40}, {"y", 25}, {"w", 402}, {"h", 298}}}}));
  Json resized =
      call(*desktop, "window-op", {{"pid", 812}, {"windowId", 31}, {"op", "resize"}, {"width", 640}, {"height", 480}});
  EXPECT_EQ(resized["frame"], (Json{{"x", 100}, {"y", 80}, {"w", 640}, {"h", 480}}));
  // Both calls ran on one desktop, so the log holds the move first and the resize second.
  std::vector<Json> sets = entries(desktop->log(), "set");
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0]["value"], (Json{{"point", {-40.0, 25.0}}}));
  EXPECT_EQ(sets[1]["value"], (Json{{"size", {640.0, 480.0}}}));
  // Moving and resizing do not activate the application, which is why the move reported
  // "frontmost" as false.
  EXPECT_TRUE(entries(desktop->log(), "activate").empty());
}

TEST(WindowOp, ARefusedCallStillWaitsAndReportsWhereTheWindowIs) {
  auto desktop = load(windowsScene());
  Json moved = call(*desktop, "window-op", {{"pid", 812}, {"windowId", 37}, {"op", "move"}, {"x", 0}, {"y", 0}});
  // 10.5, -10.5, 400.5, 299.5 round halves away from zero.
  EXPECT_EQ(moved, (Json{{"ok", false},
                         {"frontmost", false},
                         {"code", "ax-error"},
                         {"axError", -25200},
                         {"frame", {{"x", 11}, {"y", -11}, {"w", 401}, {"h", 300}}}}));
  // Counted before the second call, which adds a wait of its own.
  EXPECT_EQ(entries(desktop->log(), "run-loop").size(), 1u);

  Json focused = call(*desktop, "window-op", {{"pid", 812}, {"windowId", 37}, {"op", "focus"}});
  EXPECT_EQ(focused["ok"], false);
  // This code differs from the move's -25200 because it comes from the raise, not from setting an
  // attribute.
  EXPECT_EQ(focused["axError"], -25204);
  EXPECT_EQ(focused["frontmost"], true);  // activation does not depend on the raise
}

TEST(WindowOp, LeavesOutAFrameThatCannotBeRead) {
  Json scene = windowsScene();
  // The size is cleared in reaction to the raise, so alpha still has a frame while the window is
  // being matched but none when the reply is built.
  scene["reactions"] = {{{"on", {{"action", "AXRaise"}, {"element", "alpha"}}},
                         {"do", {{{"set", {{"element", "alpha"}, {"attribute", "AXSize"}, {"value", nullptr}}}}}}}};
  auto desktop = load(scene);
  Json result = call(*desktop, "window-op", {{"pid", 812}, {"windowId", 32}, {"op", "focus"}});
  // The missing "frame" key is the only trace; the operation still counts as successful.
  EXPECT_EQ(result, (Json{{"ok", true}, {"frontmost", true}}));
}

}  // namespace
}  // namespace tarnwick
