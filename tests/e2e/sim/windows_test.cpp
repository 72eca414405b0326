// Focus and window operations on a simulated desktop, over pipes.

#include <gtest/gtest.h>

#include "tests/e2e/sim/sim_session.h"

namespace tarnwick::e2e {
namespace {

// Returns the entries whose type is exactly this one, in log order.
std::vector<Json> ofType(const std::vector<Json>& log, const std::string& type) {
  std::vector<Json> out;
  for (const Json& e : log) {
    if (e["type"] == type) out.push_back(e);
  }
  return out;
}

TEST(SimWindows, FocusAppAndFocusWindowActivateTheOwner) {
  SimSession session(sceneDir() + "/windows/windows.json");
  EXPECT_EQ(session.call("focus-app", {{"bundleId", "org.example.Editor"}}), (Json{{"ok", true}}));
  // A pid too large for 32 bits is a valid number that matches no application, so the answer is ok
  // false and not an error.
  EXPECT_EQ(session.call("focus-app", {{"pid", 3000000000LL}}), (Json{{"ok", false}}));
  // A pid given as a string is not converted. It counts as absent, and the message is the one for
  // a request with neither parameter.
  Json refused = session.call("focus-app", {{"pid", "812"}});
  EXPECT_EQ(refused["error"]["code"], "bad-params");
  EXPECT_EQ(refused["error"]["message"], "focus-app requires 'pid' or 'bundleId'");

  Json owner = session.call("focus-window", {{"windowId", 40}});
  EXPECT_EQ(owner["supported"], true);
  EXPECT_EQ(owner["ownerPid"], 813);
  // A window without an owner cannot be focused, which is reported as an ordinary result with a
  // reason.
  EXPECT_EQ(session.call("focus-window", {{"windowId", 42}}),
            (Json{{"supported", false}, {"reason", "owner pid missing"}}));
  // A fractional id is treated as missing and is not rounded to 12 or 13.
  EXPECT_EQ(session.call("focus-window", {{"windowId", 12.5}})["error"]["message"], "missing 'windowId'");
  EXPECT_EQ(session.finish(), 0);

  std::vector<Json> activations = ofType(session.log(), "activate");
  // Six requests lead to two activations, so the refused ones touched no application. The first
  // shows that the bundle id was resolved to pid 812.
  ASSERT_EQ(activations.size(), 2u);
  EXPECT_EQ(activations[0]["pid"], 812);
  EXPECT_EQ(activations[1]["pid"], 813);
  EXPECT_EQ(activations[1]["options"], 0);
}

TEST(SimWindows, WindowOpPicksTheWindowAndReportsItsFrame) {
  SimSession session(sceneDir() + "/windows/windows.json");
  Json focused = session.call("window-op", {{"pid", 812}, {"windowId", 31}, {"op", "focus"}});
  EXPECT_EQ(focused, (Json{{"ok", true}, {"frontmost", true}, {"frame", {{"x", 100}, {"y", 80}, {"w", 800}, {"h", 600}}}}));
  Json moved = session.call("window-op", {{"pid", 812}, {"windowId", 34}, {"op", "move"}, {"x", 5}, {"y", 6}});
  // The request gave only a position; the size in the reply is the window's own.
  EXPECT_EQ(moved["frame"], (Json{{"x", 5}, {"y", 6}, {"w", 402}, {"h", 298}}));
  Json refused = session.call("window-op", {{"pid", 812}, {"windowId", 37}, {"op", "move"}, {"x", 0}, {"y", 0}});
  // Even when the move fails the frame is reported, and it shows where the window still is,
  // 11,-11, not the 0,0 that was asked for.
  EXPECT_EQ(refused, (Json{{"ok", false},
                           {"frontmost", true},
                           {"code", "ax-error"},
                           {"axError", -25200},
                           {"frame", {{"x", 11}, {"y", -11}, {"w", 401}, {"h", 300}}}}));
  EXPECT_EQ(session.call("window-op", {{"pid", 812}, {"windowId", 35}, {"op", "focus"}})["code"], "window-not-found");
  EXPECT_EQ(session.call("window-op", {{"pid", 812}, {"windowId", 36}, {"op", "focus"}})["code"], "window-not-found");
  // 4294967296 is 2^32, one past the largest 32-bit id. It is refused instead of wrapping round to
  // 0.
  EXPECT_EQ(session.call("window-op", {{"pid", 812}, {"windowId", 4294967296LL}, {"op", "focus"}})["code"],
            "bad-params");
  EXPECT_EQ(session.call("window-op")["code"], "bad-params");
  EXPECT_EQ(session.finish(), 0);

  std::vector<std::string> steps;
  for (const Json& e : session.log()) {
    if (e["type"] == "set" || e["type"] == "action") {
      // A "set" entry names an attribute and an "action" entry an action; the nested defaults pick
      // whichever is present.
      steps.push_back(e["element"].get<std::string>() + " " + e.value("attribute", e.value("action", "")));
    }
  }
  // Focusing makes the window main before raising it, and each move sets one position. The attempt
  // on "stuck" is logged although it failed, while the operations refused earlier leave no step.
  EXPECT_EQ(steps, (std::vector<std::string>{"beta AXMain", "beta AXRaise", "near AXPosition", "stuck AXPosition"}));
  // The three entries match the three operations that reached a window.
  EXPECT_EQ(ofType(session.log(), "run-loop").size(), 3u);
}

}  // namespace
}  // namespace tarnwick::e2e
