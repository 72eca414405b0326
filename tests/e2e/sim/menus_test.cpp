// Menu selection on a simulated desktop, over pipes.

#include <gtest/gtest.h>

#include "tests/e2e/sim/sim_session.h"

namespace tarnwick::e2e {
namespace {

std::vector<std::string> pressed(const std::vector<Json>& log) {
  std::vector<std::string> ids;
  for (const Json& e : log) {
    if (e["type"] == "action") ids.push_back(e["element"].get<std::string>() + " " + e["action"].get<std::string>());
  }
  return ids;
}

TEST(SimMenus, MenuSelectWalksThePathAndPressesTheLastItem) {
  SimSession session(sceneDir() + "/menus/menus.json");
  EXPECT_EQ(session.call("menu-select", {{"path", {"file", "Save As..."}}}),
            (Json{{"ok", true}, {"path", {"File", "Save As\u2026"}}}));
  EXPECT_EQ(session.call("menu-select", {{"path", {"File", "Export"}}}),
            (Json{{"ok", false}, {"code", "item-disabled"}, {"path", {"File", "Export\u2026"}}}));
  EXPECT_EQ(session.call("menu-select", {{"path", {"Help", "About"}}}),
            (Json{{"ok", false}, {"code", "item-not-found"}, {"level", 1}}));
  EXPECT_EQ(session.call("menu-select", {{"path", {"File", "Close_Tab"}}})["path"][1], "Close Tab");
  EXPECT_EQ(session.call("menu-select", {{"path", {"File", "Revert"}}})["axError"], -25204);
  EXPECT_EQ(session.call("menu-select", {{"path", {"File"}}, {"pid", 3000000000LL}}),
            (Json{{"ok", false}, {"code", "bad-params"}}));
  EXPECT_EQ(session.call("menu-select")["code"], "bad-params");
  EXPECT_EQ(session.finish(), 0);
  EXPECT_EQ(pressed(session.log()),
            (std::vector<std::string>{"save-as AXPress", "close-tab AXPress", "revert AXPress"}));
}

}  // namespace
}  // namespace tarnwick::e2e
