// Accessibility snapshots, actions, focus and search on a simulated
// desktop, over pipes.

#include <gtest/gtest.h>

#include "tests/e2e/sim/sim_session.h"

namespace tarnwick::e2e {
namespace {

std::string dialogPath() { return sceneDir() + "/ax/dialog.json"; }

// Returns the first element in snapshot order whose title or label matches. When there is none,
// the failure is recorded but the test goes on with an empty ref.
std::string refWithTitle(const Json& snapshot, const std::string& title) {
  for (const Json& e : snapshot["elements"]) {
    if (e.value("title", "") == title || e.value("label", "") == title) return e["ref"];
  }
  ADD_FAILURE() << "no element " << title;
  return "";
}

TEST(SimAx, SnapshotPressAndSetValueOnTheDialog) {
  SimSession session(dialogPath());
  // The limit of 50 lies above the 13 elements expected, so it does not cut the tree.
  Json tree = session.call("ax-tree", {{"maxElements", 50}});
  ASSERT_EQ(tree["status"], "ok");
  EXPECT_EQ(tree["elements"].size(), 13u);
  EXPECT_EQ(tree["windowTitle"], "Save Changes");
  std::string save = refWithTitle(tree, "Save As\u2026");
  std::string name = refWithTitle(tree, "Name");

  EXPECT_EQ(session.call("ax-set-value", {{"ref", name}, {"text", "Report"}}), (Json{{"ok", true}, {"role", "AXTextField"}}));
  // The field exists and the ref is valid, but the new value does not take, which is reported
  // apart from a bad or stale ref.
  EXPECT_EQ(session.call("ax-set-value", {{"ref", refWithTitle(tree, "Code")}, {"text", "abc"}}),
            (Json{{"ok", false}, {"code", "not-applied"}, {"role", "AXTextField"}}));
  EXPECT_EQ(session.call("ax-press", {{"ref", refWithTitle(tree, "Cancel")}}), (Json{{"ok", true}, {"role", "AXButton"}}));
  // This ref comes from the tree taken before Cancel was pressed and no longer holds, while one
  // from a new tree works. Pressing Save does not have this effect: Don't Save is later pressed
  // with a ref from the same tree.
  EXPECT_EQ(session.call("ax-press", {{"ref", save}}), (Json{{"ok", false}, {"code", "stale-ref"}}));
  Json again = session.call("ax-tree");
  EXPECT_EQ(session.call("ax-press", {{"ref", refWithTitle(again, "Save As\u2026")}}),
            (Json{{"ok", true}, {"role", "AXButton"}}));
  // The two parts are independent: "focused" is still the Name field after the button presses,
  // while "at" describes what lies under the given point.
  EXPECT_EQ(session.call("ax-focused", {{"x", 470}, {"y", 390}}),
            (Json{{"status", "ok"}, {"pid", 812}, {"focused", {{"role", "AXTextField"}, {"label", "Name"}}},
                  {"at", {{"role", "AXButton"}, {"title", "Save As\u2026"}, {"sameApp", true}}}}));
  // The match ignores case, as the text set above was "Report".
  EXPECT_EQ(session.call("ax-find", {{"text", "report"}, {"mode", "text"}}),
            (Json{{"status", "ok"}, {"found", true}, {"role", "AXTextField"}}));

  EXPECT_EQ(session.call("ax-press", {{"ref", refWithTitle(again, "Don't Save")}})["ok"], true);
  // The ref is from the same tree as the press before it, but now the code is stale-app, not
  // stale-ref.
  EXPECT_EQ(session.call("ax-press", {{"ref", refWithTitle(again, "Save As\u2026")}}),
            (Json{{"ok", false}, {"code", "stale-app"}}));
  // When the point belongs to another application, its role and title are left out and only
  // sameApp is given.
  EXPECT_EQ(session.call("ax-focused", {{"x", 470}, {"y", 390}})["at"], (Json{{"sameApp", false}}));
  EXPECT_EQ(session.finish(), 0);

  std::vector<Json> acted;
  for (const Json& entry : session.log()) {
    if (entry["type"] == "action" || entry["type"] == "set") acted.push_back(entry);
  }
  // The three successful presses take places 4, 5 and 6. Neither of the two stale presses adds an
  // entry, as one would have shifted these places or raised the count.
  ASSERT_EQ(acted.size(), 7u);
  EXPECT_EQ(acted[1]["element"], "name");
  EXPECT_EQ(acted[1]["value"], "Report");
  EXPECT_EQ(acted[4]["element"], "cancel");
  EXPECT_EQ(acted[5]["element"], "save");
  EXPECT_EQ(acted[6]["element"], "dontsave");
}

TEST(SimAx, RefusesBadParametersOnTheWire) {
  SimSession session(dialogPath());
  // request() is used to compare the whole reply, id included. A ref of 513 characters is answered
  // as if it were missing.
  Json reply = session.request({{"id", 5}, {"method", "ax-press"}, {"params", {{"ref", std::string(513, 'a')}}}});
  EXPECT_EQ(reply, (Json{{"id", 5}, {"ok", false}, {"error", {{"code", "bad-params"}, {"message", "missing 'ref'"}}}}));
  reply = session.request({{"id", 6}, {"method", "ax-set-value"}, {"params", {{"ref", "ax1:1:12345678:0"}}}});
  EXPECT_EQ(reply["error"], (Json{{"code", "bad-params"}, {"message", "missing 'ref' or 'text'"}}));
  // The third part has seven characters against eight in the ref above. It passes the parameter
  // check, so the answer is an ordinary result with a code and not a bad-params error.
  EXPECT_EQ(session.call("ax-press", {{"ref", "ax1:812:1234567:0"}}), (Json{{"ok", false}, {"code", "bad-ref"}}));
  // An ellipsis alone is refused as search text, although a button title in this dialog contains
  // one.
  EXPECT_EQ(session.call("ax-find", {{"text", "\u2026"}}),
            (Json{{"status", "unavailable"}, {"reason", "bad_params"}, {"found", false}}));
  // A limit of the wrong type and one far too large do not fail the call; the full tree still
  // comes back.
  EXPECT_EQ(session.call("ax-tree", {{"maxElements", "all"}, {"maxVisited", 1e12}})["elements"].size(), 13u);
  EXPECT_EQ(session.finish(), 0);
}

TEST(SimAx, LargeWindowsStayWithinTheirBounds) {
  // One entry stands for 4500 equal rows. They sit in a group inside a window, which the
  // application names as its focused window through the id "win".
  Json texts = {{"repeat", 4500}, {"attributes", {{"AXRole", "AXStaticText"}, {"AXTitle", "row"}}}};
  Json wide = {{"attributes", {{"AXRole", "AXGroup"}}}, {"children", {texts}}};
  Json window = {{"id", "win"}, {"attributes", {{"AXRole", "AXWindow"}}}, {"children", {wide}}};
  Json scene = {{"frontmost", 812},
                {"applications", {{{"pid", 812}, {"name", "Table"},
                                   {"element", {{"attributes", {{"AXFocusedWindow", {{"ref", "win"}}}}},
                                                {"windows", {window}}}}}}}};
  SimSession session(scene);
  // The search stopped before the end, so "found" being false is qualified by "truncated": the
  // text may still be further on.
  EXPECT_EQ(session.call("ax-find", {{"text", "needle"}}), (Json{{"status", "ok"}, {"found", false}, {"truncated", true}}));
  // The caller asks for more visits than there are rows, yet the walk still ends early, so this
  // parameter cannot lift the bound.
  Json tree = session.call("ax-tree", {{"maxVisited", 20000}});
  // Static text is walked but not listed, even with a title, so the list stays empty.
  EXPECT_EQ(tree["elements"], Json::array());
  EXPECT_EQ(tree["truncated"], true);  // 2000 of the 4500 rows were walked
  EXPECT_EQ(session.finish(), 0);
}

}  // namespace
}  // namespace tarnwick::e2e
