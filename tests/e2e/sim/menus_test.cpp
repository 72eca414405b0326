// Menu selection on a simulated desktop, over pipes.

#include <gtest/gtest.h>

#include <fstream>

#include "tests/e2e/sim/sim_session.h"

namespace tarnwick::e2e {
namespace {

// Lists the element and action of each "action" entry in log order. Comparing the whole list also
// shows that refused selections pressed nothing.
std::vector<std::string> pressed(const std::vector<Json>& log) {
  std::vector<std::string> ids;
  for (const Json& e : log) {
    if (e["type"] == "action") ids.push_back(e["element"].get<std::string>() + " " + e["action"].get<std::string>());
  }
  return ids;
}

TEST(SimMenus, MenuSelectWalksThePathAndPressesTheLastItem) {
  SimSession session(sceneDir() + "/menus/menus.json");
  // Titles match without regard to case, and three dots match the ellipsis character. The reply
  // carries the titles as the menu has them, not as the request spelled them.
  EXPECT_EQ(session.call("menu-select", {{"path", {"file", "Save As..."}}}),
            (Json{{"ok", true}, {"path", {"File", "Save As\u2026"}}}));
  // "Export" finds "Export…" even without the ellipsis. A disabled item is reported with its path
  // and is not pressed.
  EXPECT_EQ(session.call("menu-select", {{"path", {"File", "Export"}}}),
            (Json{{"ok", false}, {"code", "item-disabled"}, {"path", {"File", "Export\u2026"}}}));
  // Levels count from 0: "Help" is found at level 0 and "About" is missing at level 1.
  EXPECT_EQ(session.call("menu-select", {{"path", {"Help", "About"}}}),
            (Json{{"ok", false}, {"code", "item-not-found"}, {"level", 1}}));
  // An underscore in the request matches a space in the title.
  EXPECT_EQ(session.call("menu-select", {{"path", {"File", "Close_Tab"}}})["path"][1], "Close Tab");
  // Here the item is found and the press itself fails. The log records the attempt all the same,
  // so "revert AXPress" is in the list below.
  EXPECT_EQ(session.call("menu-select", {{"path", {"File", "Revert"}}})["axError"], -25204);
  // A pid beyond 32 bits is refused before any menu is walked. The refusal is an ordinary result
  // with a code, so it has no "error" member to look into.
  EXPECT_EQ(session.call("menu-select", {{"path", {"File"}}, {"pid", 3000000000LL}}),
            (Json{{"ok", false}, {"code", "bad-params"}}));
  EXPECT_EQ(session.call("menu-select")["code"], "bad-params");
  EXPECT_EQ(session.finish(), 0);
  EXPECT_EQ(pressed(session.log()),
            (std::vector<std::string>{"save-as AXPress", "close-tab AXPress", "revert AXPress"}));
}

// Posted key-downs as "code:flags", in order; every one must be followed by
// its key-up.
std::vector<std::string> keyDowns(const std::vector<Json>& log) {
  std::vector<std::string> downs;
  // Holds the key that is down and waiting for its key-up, or nothing between strokes. A key-up
  // must repeat both the code and the flags of its key-down.
  std::string open;
  for (const Json& e : log) {
    if (e["type"] != "event") continue;
    const Json& ev = e["event"];
    // dump() writes decimal, so command with shift, 0x120000, reads 1179648, and command alone,
    // 0x100000, reads 1048576.
    std::string key = ev["keyCode"].dump() + ":" + ev["flags"].dump();
    if (ev["type"] == 10) {
      EXPECT_EQ(open, "") << "two key-downs in a row";
      open = key;
      downs.push_back(key);
    } else if (ev["type"] == 11) {
      EXPECT_EQ(open, key);
      open.clear();
    }
  }
  // Catches a last key-down that never got its key-up.
  EXPECT_EQ(open, "");
  return downs;
}

// Loads a scene as JSON so that a test can change it before starting a session on the copy.
Json sceneJson(const std::string& name) {
  std::ifstream in(sceneDir() + "/menus/" + name);
  return Json::parse(in);
}

const Json kPath = {{"path", "/Users/shared/Reports"}};

TEST(SimMenus, FileDialogSetsOrPastesThePathAndConfirms) {
  SimSession sheet(sceneDir() + "/menus/save-sheet.json");
  EXPECT_EQ(sheet.call("file-dialog", kPath),
            (Json{{"ok", true}, {"dialog", "sheet"}, {"method", "ax"}, {"closed", true}}));
  EXPECT_EQ(sheet.finish(), 0);
  // With method "ax" the path is set directly, so the only strokes are the one that opens the path
  // field and Return, key 36.
  EXPECT_EQ(keyDowns(sheet.log()), (std::vector<std::string>{"5:1179648", "36:0"}));

  SimSession panel(sceneDir() + "/menus/open-panel.json");
  EXPECT_EQ(panel.call("file-dialog", kPath),
            (Json{{"ok", true}, {"dialog", "window"}, {"method", "paste"}, {"closed", true}}));
  EXPECT_EQ(panel.finish(), 0);
  std::vector<Json> log = panel.log();
  // With method "paste" two command strokes come in between, keys 0 and 9; key 9 with command is
  // the stroke that paste-text sends too.
  EXPECT_EQ(keyDowns(log), (std::vector<std::string>{"5:1179648", "0:1048576", "9:1048576", "36:0"}));
  // The path went through the pasteboard, and what was there came back.
  std::vector<std::string> pasteboard;
  for (const Json& e : log) {
    std::string type = e["type"];
    if (type.rfind("pasteboard-", 0) == 0) pasteboard.push_back(type);
  }
  // The first pair puts the path on the pasteboard and the second pair restores what was there.
  EXPECT_EQ(pasteboard, (std::vector<std::string>{"pasteboard-clear", "pasteboard-set-string", "pasteboard-clear",
                                                  "pasteboard-write"}));
}

TEST(SimMenus, FileDialogEscapesAFieldThatStaysOpenAndNoticesAnotherApplication) {
  Json stays = sceneJson("save-sheet.json");
  stays["reactions"].erase(1);  // Return no longer closes the field
  SimSession notFound(stays);
  EXPECT_EQ(notFound.call("file-dialog", kPath),
            (Json{{"ok", false}, {"code", "folder-not-found"}, {"dialog", "sheet"}, {"method", "ax"}}));
  EXPECT_EQ(notFound.finish(), 0);
  // The field is still open after Return, so key 53 follows to back out of it before the failure
  // is reported.
  EXPECT_EQ(keyDowns(notFound.log()), (std::vector<std::string>{"5:1179648", "36:0", "53:0"}));

  Json switches = sceneJson("save-sheet.json");
  // The first reaction now only brings pid 900 to the front, so the application changes as soon as
  // the opening stroke is sent.
  switches["reactions"][0]["do"] = {{{"frontmost", 900}}};
  SimSession changed(switches);
  EXPECT_EQ(changed.call("file-dialog", kPath), (Json{{"ok", false}, {"code", "app-changed"}}));
  EXPECT_EQ(changed.call("file-dialog", {{"path", ""}}), (Json{{"ok", false}, {"code", "bad-params"}}));
  EXPECT_EQ(changed.finish(), 0);
  // Nothing follows the opening stroke: neither the path nor Return may reach the application that
  // came to the front. The call with an empty path sends no key at all.
  EXPECT_EQ(keyDowns(changed.log()), (std::vector<std::string>{"5:1179648"}));
}

}  // namespace
}  // namespace tarnwick::e2e
