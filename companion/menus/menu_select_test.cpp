#include "companion/menus/menu_select.h"

#include <gtest/gtest.h>

#include "companion/testing/desktop_scenes.h"

namespace tarnwick {
namespace {

using desktoptest::call;
using desktoptest::entries;
using desktoptest::load;

Json menusScene() { return desktoptest::sceneFile("menus/menus.json"); }

// Collects the element ids of the logged actions in log order. The log records attempts, not
// successes: the Revert case below expects "revert" here although its press fails.
std::vector<std::string> pressed(const sim::SimDesktop& desktop) {
  std::vector<std::string> ids;
  for (const Json& e : entries(desktop.log(), "action")) ids.push_back(e["element"].get<std::string>());
  return ids;
}

// A title has to match as a whole, so "Save" does not find "Save As…". A request of "..." loses
// its ellipsis, becomes empty and matches nothing, not even the same title.
TEST(MenuMatches, ComparesWithoutEllipsesCaseSpacingOrPunctuation) {
  struct Case {
    const char* title;
    const char* wanted;
    bool matches;
  };
  const Case cases[] = {
      {"Save As\u2026", "Save As...", true}, {"Save As\u2026", "save as", true},
      {"Save As\u2026", "Save-As", true},    {"Save As...", "SAVE AS\u2026", true},
      {"\uFF2F\uFF2B", "ok", true},          {"Save As\u2026", "Save", false},
      {"...", "...", false},                 {"-", "- / +", false},
      {"", "", false},                       {"Close Tab", "Close Tabs", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.title) + " / " + c.wanted);
    EXPECT_EQ(dc16MenuMatches(c.title, c.wanted), c.matches);
  }
}

// The reply carries the titles found in the menus, not the ones asked for: "report.TXT" comes back
// as "Report.txt". A disabled item is refused before any press, so its list stays empty, while
// Revert is pressed and hands on the service's own error, -25204 (kAXErrorCannotComplete).
TEST(MenuSelect, PressesTheItemAtTheEndOfThePath) {
  struct Case {
    Json params;
    Json result;
    std::vector<std::string> pressed;
  };
  const Json saveAs = {{"ok", true}, {"path", {"File", "Save As\u2026"}}};
  const Case cases[] = {
      {{{"path", {"File", "Save As..."}}}, saveAs, {"save-as"}},
      {{{"path", {"file", "SAVE AS"}}}, saveAs, {"save-as"}},
      {{{"path", {"File", "Save-As"}}}, saveAs, {"save-as"}},
      {{{"path", {"File", "open recent", "report.TXT"}}},
       {{"ok", true}, {"path", {"File", "Open Recent", "Report.txt"}}},
       {"report"}},
      {{{"path", {"Help"}}}, {{"ok", true}, {"path", {"Help"}}}, {"help"}},
      {{{"path", {"File", "close tab"}}}, {{"ok", true}, {"path", {"File", "Close Tab"}}}, {"close-tab"}},
      {{{"path", {"File", "Print"}}}, {{"ok", true}, {"path", {"File", "Print"}}}, {"print"}},
      {{{"path", {"Window"}}, {"pid", 813}}, {{"ok", true}, {"path", {"Window"}}}, {"window"}},
      {{{"path", {"File", "Export"}}},
       {{"ok", false}, {"code", "item-disabled"}, {"path", {"File", "Export\u2026"}}},
       {}},
      {{{"path", {"File", "Revert"}}},
       {{"ok", false}, {"code", "ax-error"}, {"axError", -25204}, {"path", {"File", "Revert"}}},
       {"revert"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    auto desktop = load(menusScene());
    EXPECT_EQ(call(*desktop, "menu-select", c.params), c.result);
    EXPECT_EQ(pressed(*desktop), c.pressed);
  }
}

// The level is the zero-based index of the path element that found no match, with 0 standing for
// the menu bar. For File, New, Window the first two match and the third does not, hence 2. A walk
// that stops early must press nothing.
TEST(MenuSelect, ReportsTheLevelWhereTheWalkStopped) {
  struct Case {
    Json params;
    int level;
  };
  const Case cases[] = {
      {{{"path", {"Nope"}}}, 0},
      {{{"path", {"Help", "About"}}}, 1},  // a menu-bar item without a submenu
      {{{"path", {"File", "Nope"}}}, 1},
      {{{"path", {"File", "..."}}}, 1},    // nothing left to match
      {{{"path", {"File", "New", "Window"}}}, 2},
      {{{"path", {"Window"}}, {"pid", "813"}}, 0},  // a string pid is ignored: the frontmost application
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    auto desktop = load(menusScene());
    EXPECT_EQ(call(*desktop, "menu-select", c.params),
              (Json{{"ok", false}, {"code", "item-not-found"}, {"level", c.level}}));
    EXPECT_TRUE(pressed(*desktop).empty());
  }
}

// Seven titles are one more than the limit of six. The pid 3000000000 is above the int32 maximum
// of 2147483647 and is refused, unlike the string pid above, which is ignored. Pids 814 and 4000
// pass the parameter check and fail only when a menu bar is looked for.
TEST(MenuSelect, RefusesBadParametersAndMissingMenuBars) {
  struct Case {
    Json scene;
    Json params;
    const char* code;
  };
  Json untrusted = menusScene();
  untrusted["trusted"] = false;
  Json noFront = menusScene();
  noFront["frontmost"] = nullptr;
  const Json scene = menusScene();
  const Case cases[] = {
      {untrusted, {{"path", {"File"}}}, "permission-denied"},
      {scene, nullptr, "bad-params"},
      {scene, Json::object(), "bad-params"},
      {scene, {{"path", Json::array()}}, "bad-params"},
      {scene, {{"path", "File"}}, "bad-params"},
      {scene, {{"path", {"File", 1}}}, "bad-params"},
      {scene, {{"path", {"a", "b", "c", "d", "e", "f", "g"}}}, "bad-params"},
      {scene, {{"path", {"File"}}, {"pid", 3000000000LL}}, "bad-params"},
      {noFront, {{"path", {"File"}}}, "no-menu-bar"},
      {scene, {{"path", {"File"}}, {"pid", 814}}, "no-menu-bar"},
      {scene, {{"path", {"File"}}, {"pid", 4000}}, "no-menu-bar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    auto desktop = load(c.scene);
    EXPECT_EQ(call(*desktop, "menu-select", c.params), (Json{{"ok", false}, {"code", c.code}}));
    EXPECT_TRUE(pressed(*desktop).empty());
  }
}

TEST(MenuSelect, SixLevelsAreAllowed) {
  // A chain of six nested menus below the menu bar.
  Json item = {{"id", "leaf"}, {"attributes", {{"AXRole", "AXMenuItem"}, {"AXTitle", "L5"}}}, {"actions", {"AXPress"}}};
  // Builds from the inside out: each pass puts the item made so far into an AXMenu and hangs that
  // under a new parent, so L5 ends up below L4 and L0 is outermost. Only the leaf has an id and a
  // press action.
  for (int level = 4; level >= 0; --level) {
    Json menu = {{"attributes", {{"AXRole", "AXMenu"}}}, {"children", {item}}};
    item = {{"attributes", {{"AXRole", "AXMenuItem"}, {"AXTitle", "L" + std::to_string(level)}}},
            {"children", {menu}}};
  }
  Json scene = {{"frontmost", 5},
                {"applications",
                 {{{"pid", 5},
                   {"element",
                    {{"attributes",
                      {{"AXMenuBar", {{"element", {{"attributes", {{"AXRole", "AXMenuBar"}}}, {"children", {item}}}}}}}}}}}}}};
  auto desktop = load(scene);
  Json result = call(*desktop, "menu-select", {{"path", {"L0", "L1", "L2", "L3", "L4", "L5"}}});
  EXPECT_EQ(result, (Json{{"ok", true}, {"path", {"L0", "L1", "L2", "L3", "L4", "L5"}}}));
  EXPECT_EQ(pressed(*desktop), std::vector<std::string>{"leaf"});
}

}  // namespace
}  // namespace tarnwick
