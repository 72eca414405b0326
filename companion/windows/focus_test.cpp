#include "companion/windows/focus.h"

#include <gtest/gtest.h>

#include "companion/testing/desktop_scenes.h"

namespace tarnwick {
namespace {

using desktoptest::call;
using desktoptest::entries;
using desktoptest::load;
using desktoptest::windowsScene;
using desktoptest::request;


TEST(FocusApp, RefusesARequestWithoutAnIntegerPidOrAStringBundleId) {
  auto desktop = load(windowsScene());
  for (const Json& params : {Json(nullptr), Json{{"pid", "812"}}, Json{{"pid", 812.5}, {"bundleId", 7}}}) {
    SCOPED_TRACE(params.dump());
    Json reply = request(*desktop, "focus-app", params);
    EXPECT_EQ(reply["error"], (Json{{"code", "bad-params"}, {"message", "focus-app requires 'pid' or 'bundleId'"}}));
  }
  EXPECT_TRUE(entries(desktop->log(), "activate").empty());
}

// A whole number written as 812.0 is accepted as a pid. One outside the 32-bit range, such as
// 3000000000, answers false without falling back to the bundle identifier beside it.
TEST(FocusApp, ActivatesWithoutOptionsAndAnswersTrueWhenTheApplicationExists) {
  struct Case {
    Json params;
    bool ok;
    std::vector<int> activated;  // pids asked to come to the front
  };
  const Case cases[] = {
      {{{"pid", 812}}, true, {812}},
      {{{"pid", 812.0}, {"bundleId", "org.example.Files"}}, true, {812}},  // the pid wins
      {{{"pid", 555}, {"bundleId", "org.example.Editor"}}, false, {}},     // even when not running
      {{{"bundleId", "org.example.Editor"}}, true, {812}},                 // first of two instances
      {{{"bundleId", "org.example.None"}}, false, {}},
      {{{"pid", 900}}, true, {900}},  // refuses to come forward: still true
      {{{"pid", 3000000000LL}, {"bundleId", "org.example.Editor"}}, false, {}},
      {{{"pid", -3000000000LL}}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    auto desktop = load(windowsScene());
    EXPECT_EQ(call(*desktop, "focus-app", c.params), (Json{{"ok", c.ok}}));
    std::vector<int> activated;
    for (const Json& e : entries(desktop->log(), "activate")) {
      activated.push_back(e["pid"].get<int>());
      EXPECT_EQ(e["options"], 0);
    }
    EXPECT_EQ(activated, c.activated);
  }
}

TEST(FocusApp, ActivationBringsTheApplicationForwardUnlessItRefuses) {
  auto desktop = load(windowsScene());
  call(*desktop, "focus-app", {{"pid", 900}});
  EXPECT_EQ(desktop->frontmostPid(), 900);
  // Pid 900 is in front at this point, so finding 812 there afterwards is the work of this
  // request.
  call(*desktop, "focus-app", {{"bundleId", "org.example.Editor"}});
  EXPECT_EQ(desktop->frontmostPid(), 812);
}

// Window 31 exists in the scene, yet the string "31" is refused and not converted.
TEST(FocusWindow, RefusesAMissingOrFractionalWindowId) {
  auto desktop = load(windowsScene());
  for (const Json& params : {Json(nullptr), Json{{"windowId", 12.5}}, Json{{"windowId", "31"}}}) {
    SCOPED_TRACE(params.dump());
    Json reply = request(*desktop, "focus-window", params);
    EXPECT_EQ(reply["error"], (Json{{"code", "bad-params"}, {"message", "missing 'windowId'"}}));
  }
}

TEST(FocusWindow, ActivatesTheOwnerOfAnyListedWindow) {
  const std::string note = "M4 activates the owning app; per-window raise requires AXUIElement and is deferred";
  auto desktop = load(windowsScene());
  EXPECT_EQ(call(*desktop, "focus-window", {{"windowId", 31}}),
            (Json{{"supported", true}, {"windowLevelRaise", false}, {"activated", true}, {"ownerPid", 812},
                  {"note", note}}));
  EXPECT_EQ(desktop->frontmostPid(), 812);
  // Off screen, still in the list.
  Json minimised = call(*desktop, "focus-window", {{"windowId", 40}});
  EXPECT_EQ(minimised["ownerPid"], 813);
  EXPECT_EQ(minimised["activated"], true);
  // The owner has quit since.
  Json gone = call(*desktop, "focus-window", {{"windowId", 41}});
  EXPECT_EQ(gone["supported"], true);
  EXPECT_EQ(gone["activated"], false);
  // The pid comes from the window's own entry, so it is reported even with no such application
  // running.
  EXPECT_EQ(gone["ownerPid"], 999);

  std::vector<Json> activations = entries(desktop->log(), "activate");
  // Three requests leave two entries, since the missing owner 999 is never asked to activate.
  ASSERT_EQ(activations.size(), 2u);
  EXPECT_EQ(activations[0]["pid"], 812);
  EXPECT_EQ(activations[1]["pid"], 813);
  // Each request fetches the window list afresh; none reuses an earlier one.
  EXPECT_EQ(desktop->calls().at("copyWindowInfo"), 3u);
}

// The reasons follow the order of the steps in focusWindow: get the list, find the window, read
// its owner.
TEST(FocusWindow, ReportsEachFailureReason) {
  struct Case {
    Json scene;
    int64_t windowId;
    const char* reason;
  };
  Json unavailable = windowsScene();
  unavailable["windowListUnavailable"] = true;
  Json mixed = windowsScene();
  // Window 31 is still in this list, but a single entry that is not a dictionary makes the whole
  // list unusable.
  mixed["windows"].push_back("not a dictionary");
  const Case cases[] = {
      {unavailable, 31, "window list unavailable"},
      {mixed, 31, "window list unavailable"},
      {windowsScene(), 77, "window not found"},
      {windowsScene(), 42, "owner pid missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    auto desktop = load(c.scene);
    EXPECT_EQ(call(*desktop, "focus-window", {{"windowId", c.windowId}}),
              (Json{{"supported", false}, {"reason", c.reason}}));
    // Every one of these failures must return before any application is asked to come forward.
    EXPECT_TRUE(entries(desktop->log(), "activate").empty());
  }
}

}  // namespace
}  // namespace tarnwick
