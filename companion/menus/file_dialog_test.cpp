#include "companion/menus/file_dialog.h"

#include <gtest/gtest.h>

#include "companion/testing/desktop_scenes.h"

namespace tarnwick {
namespace {

using desktoptest::call;
using desktoptest::entries;
using desktoptest::keyEvents;
using desktoptest::load;

// Each call gives a separate scene, so a test can change its copy without affecting others.
Json saveSheet() { return desktoptest::sceneFile("menus/save-sheet.json"); }
Json openPanel() { return desktoptest::sceneFile("menus/open-panel.json"); }

const Json kPath = {{"path", "~/Documents/Reports"}};

// Key strokes as keyEvents gives them: down and up for each.
std::vector<std::string> strokes(std::initializer_list<std::pair<int, uint64_t>> keys) {
  std::vector<std::string> out;
  for (auto [code, flags] : keys) {
    // Flags are written in decimal: kGoto gives "down:5:1179648" and "up:5:1179648".
    std::string tail = std::to_string(code) + ":" + std::to_string(flags);
    out.push_back("down:" + tail);
    out.push_back("up:" + tail);
  }
  return out;
}

// kSelectAll and kPaste are expected only where the path has to be pasted.
const std::pair<int, uint64_t> kGoto{5, 0x120000}, kSelectAll{0, 0x100000}, kPaste{9, 0x100000}, kReturn{36, 0},
    kEscape{53, 0};

// The scene's reactions without those to the given key.
Json withoutKeyReaction(Json scene, int key) {
  Json kept = Json::array();
  for (const Json& r : scene["reactions"]) {
    // The default of -1 keeps reactions that are triggered by something other than a key, such as
    // a write.
    if (r["on"].value("key", -1) != key) kept.push_back(r);
  }
  scene["reactions"] = kept;
  return scene;
}

TEST(FileDialog, SetsThePathInTheGotoFieldOfASaveSheet) {
  auto desktop = load(saveSheet());
  EXPECT_EQ(call(*desktop, "file-dialog", kPath),
            (Json{{"ok", true}, {"dialog", "sheet"}, {"method", "ax"}, {"closed", true}}));
  EXPECT_EQ(keyEvents(desktop->log()), strokes({kGoto, kReturn}));
  std::vector<Json> sets = entries(desktop->log(), "set");
  // Stops the test here if the count is wrong, since the next lines index into the list.
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0]["element"], "goto");
  EXPECT_EQ(sets[0]["value"], "~/Documents/Reports");
  EXPECT_TRUE(entries(desktop->log(), "pasteboard-set-string").empty());
  // One wait for the field, then the wait after Return.
  std::vector<Json> waits = entries(desktop->log(), "run-loop");
  ASSERT_EQ(waits.size(), 2u);
  EXPECT_EQ(waits[0]["seconds"], 0.1);
  EXPECT_EQ(waits[1]["seconds"], 0.6);
}

TEST(FileDialog, PastesThePathWhenTheFieldDoesNotTakeTheValue) {
  auto desktop = load(openPanel());
  EXPECT_EQ(call(*desktop, "file-dialog", kPath),
            (Json{{"ok", true}, {"dialog", "window"}, {"method", "paste"}, {"closed", true}}));
  // Select-all has to come before the paste, and Return after both.
  EXPECT_EQ(keyEvents(desktop->log()), strokes({kGoto, kSelectAll, kPaste, kReturn}));
  std::vector<Json> pasted = entries(desktop->log(), "pasteboard-set-string");
  ASSERT_EQ(pasted.size(), 1u);
  EXPECT_EQ(pasted[0]["text"], "~/Documents/Reports");
  ASSERT_EQ(desktop->pasteboardItems().size(), 1u);
  // The pasteboard holds its earlier content again afterwards, so the paste does not cost the user
  // what was copied before.
  EXPECT_EQ(desktop->pasteboardItems()[0][0].data, "keep me");
}

TEST(FileDialog, AFieldThatChangesTheValueGetsThePathPasted) {
  Json scene = saveSheet();
  // The field takes the write but stores a changed text, so reading it back does not give the path
  // and the paste follows.
  scene["applications"][0]["element"]["windows"][0]["children"][1]["children"][2]["writes"] = "upper";
  auto desktop = load(scene);
  EXPECT_EQ(call(*desktop, "file-dialog", kPath)["method"], "paste");
  EXPECT_EQ(keyEvents(desktop->log()), strokes({kGoto, kSelectAll, kPaste, kReturn}));
}

TEST(FileDialog, EscapesAGotoFieldThatStaysOpen) {
  // With no reaction to Return, the field keeps the focus. That is taken as a missing folder, and
  // Escape closes the field.
  auto desktop = load(withoutKeyReaction(saveSheet(), 36));
  EXPECT_EQ(call(*desktop, "file-dialog", kPath),
            (Json{{"ok", false}, {"code", "folder-not-found"}, {"dialog", "sheet"}, {"method", "ax"}}));
  EXPECT_EQ(keyEvents(desktop->log()), strokes({kGoto, kReturn, kEscape}));
}

TEST(FileDialog, GivesUpAfterFifteenWaitsForTheGotoField) {
  auto desktop = load(withoutKeyReaction(saveSheet(), 5));
  EXPECT_EQ(call(*desktop, "file-dialog", kPath), (Json{{"ok", false}, {"code", "goto-failed"}}));
  EXPECT_EQ(keyEvents(desktop->log()), strokes({kGoto}));
  std::vector<Json> waits = entries(desktop->log(), "run-loop");
  EXPECT_EQ(waits.size(), 15u);
  // Fifteen waits of 0.1 seconds are 1500000 microseconds.
  EXPECT_GE(desktop->nowMicros(), 1500000);
}

TEST(FileDialog, StopsWhenAnotherApplicationComesToTheFront) {
  // While the field is awaited: checked after the waits, before the field.
  Json whileAwaited = withoutKeyReaction(saveSheet(), 5);
  // The shortcut now brings process 900 to the front instead of opening the field. The reply must
  // be app-changed although the field is missing too.
  whileAwaited["reactions"].push_back({{"on", {{"key", 5}}}, {"do", {{{"frontmost", 900}}}}});
  // While the path is entered: checked before Return.
  Json whileEntering = saveSheet();
  whileEntering["reactions"].push_back(
      {{"on", {{"write", "AXValue"}, {"element", "goto"}}}, {"do", {{{"frontmost", 900}}}}});
  for (const Json& scene : {whileAwaited, whileEntering}) {
    auto desktop = load(scene);
    EXPECT_EQ(call(*desktop, "file-dialog", kPath), (Json{{"ok", false}, {"code", "app-changed"}}));
    // Neither Return nor Escape may follow, as they would reach the other application.
    EXPECT_EQ(keyEvents(desktop->log()), strokes({kGoto}));
  }
}

TEST(FileDialog, FindsNoDialogWithoutAFileBrowserOrADialogWindow) {
  Json base = saveSheet();
  base["applications"][0]["element"]["attributes"].erase("AXFocusedUIElement");
  Json plainWindow = base;
  // Removes the sheet, leaving a window that does not qualify as a dialog by itself.
  plainWindow["applications"][0]["element"]["windows"][0]["children"].erase(1);
  Json sheetWithoutBrowser = base;
  // Keeps the sheet but takes the file browser out of it.
  sheetWithoutBrowser["applications"][0]["element"]["windows"][0]["children"][1]["children"].erase(1);
  // The first sheet has no browser; a second one that has is not examined.
  Json twoSheets = sheetWithoutBrowser;
  twoSheets["applications"][0]["element"]["windows"][0]["children"].push_back(
      {{"attributes", {{"AXRole", "AXSheet"}}}, {"children", {{{"attributes", {{"AXRole", "AXTable"}}}}}}});
  Json noFront = saveSheet();
  noFront["frontmost"] = nullptr;
  Json noWindow = saveSheet();
  noWindow["applications"][0]["element"]["attributes"].erase("AXFocusedWindow");
  for (const Json& scene : {plainWindow, sheetWithoutBrowser, twoSheets, noFront, noWindow}) {
    auto desktop = load(scene);
    EXPECT_EQ(call(*desktop, "file-dialog", kPath), (Json{{"ok", false}, {"code", "no-dialog"}}));
    // Without a dialog, not even the shortcut may be sent.
    EXPECT_TRUE(keyEvents(desktop->log()).empty());
  }
}

TEST(FileDialog, LooksForTheBrowserAmongTheFirst1500Elements) {
  // A dialog window holding n static texts and then a table: the table is
  // element n + 2 of the walk, the window being the first.
  for (int fillers : {1498, 1499}) {
    SCOPED_TRACE(fillers);
    Json scene = openPanel();
    // No reactions and no focused element mean that the go-to field cannot appear, so finding the
    // browser shows up as goto-failed.
    scene["reactions"] = Json::array();
    scene["applications"][0]["element"]["attributes"].erase("AXFocusedUIElement");
    Json& panel = scene["applications"][0]["element"]["windows"][0];
    // Without the identifier, the subrole alone makes this window a dialog.
    panel["attributes"].erase("AXIdentifier");
    panel["attributes"]["AXSubrole"] = "AXDialog";
    panel["children"] = {{{"attributes", {{"AXRole", "AXStaticText"}}}, {"repeat", fillers}},
                         {{"attributes", {{"AXRole", "AXTable"}}}}};
    auto desktop = load(scene);
    // Found, the shortcut is posted (and no field opens); not found, nothing is.
    const char* code = fillers == 1498 ? "goto-failed" : "no-dialog";
    EXPECT_EQ(call(*desktop, "file-dialog", kPath), (Json{{"ok", false}, {"code", code}}));
    // Two events are the down and up of the shortcut.
    EXPECT_EQ(keyEvents(desktop->log()).size(), fillers == 1498 ? 2u : 0u);
  }
}

TEST(FileDialog, ContainsCountsTheRootAndStopsAtTheBudget) {
  Json scene = Json::parse(R"({"applications": [{"pid": 5, "element": {"children": [
      {"attributes": {"AXRole": "AXGroup"}, "repeat": 3},
      {"attributes": {"AXRole": "AXOutline"}}]}}]})");
  auto desktop = load(scene);
  Element root = desktop->createApplication(5);
  const std::set<std::string> roles = {"AXOutline"};
  // The root is element 1, the groups are 2 to 4 and the outline is 5, so a budget of 4 ends just
  // before it.
  EXPECT_FALSE(dc16Contains(*desktop, root, roles, 4));
  EXPECT_TRUE(dc16Contains(*desktop, root, roles, 5));
  EXPECT_FALSE(dc16Contains(*desktop, root, roles, -1));
  // The role wanted here is the root's own: a budget of 0 does not examine even that, while 1
  // does.
  EXPECT_FALSE(dc16Contains(*desktop, root, {"AXApplication"}, 0));
  EXPECT_TRUE(dc16Contains(*desktop, root, {"AXApplication"}, 1));
}

TEST(FileDialog, RefusesBadParametersBeforeLookingForADialog) {
  Json untrusted = saveSheet();
  untrusted["trusted"] = false;
  auto refused = load(untrusted);
  EXPECT_EQ(call(*refused, "file-dialog", kPath), (Json{{"ok", false}, {"code", "permission-denied"}}));

  // The last path has 1024 characters but 1025 bytes, because the accented letter takes two bytes
  // in UTF-8. It is refused, which shows that the limit counts bytes.
  const Json cases[] = {nullptr,
                        Json::object(),
                        {{"path", ""}},
                        {{"path", 7}},
                        {{"path", std::string(1025, 'a')}},
                        {{"path", std::string(1023, 'a') + "\u00e9"}}};
  for (const Json& params : cases) {
    // Cut to 40 characters to keep the long paths out of the failure output.
    SCOPED_TRACE(params.dump().substr(0, 40));
    auto desktop = load(saveSheet());
    EXPECT_EQ(call(*desktop, "file-dialog", params), (Json{{"ok", false}, {"code", "bad-params"}}));
    // Parameters are refused before the workspace is asked for its frontmost application.
    EXPECT_EQ(desktop->calls().count("frontmostApplication"), 0u);
  }
  auto desktop = load(saveSheet());
  // Exactly 1024 bytes is still accepted.
  EXPECT_EQ(call(*desktop, "file-dialog", {{"path", std::string(1024, 'a')}})["ok"], true);
}

TEST(FileDialog, AKeyStrokeOrAPasteThatFailsIsAGotoFailure) {
  Json noSource = saveSheet();
  noSource["eventSource"] = false;
  // The open panel is used because its field does not take the value, so the paste is reached; the
  // save sheet would succeed without one.
  Json pasteFails = openPanel();
  pasteFails["pasteboardSetStringFails"] = true;
  for (const Json& scene : {noSource, pasteFails}) {
    auto desktop = load(scene);
    EXPECT_EQ(call(*desktop, "file-dialog", kPath), (Json{{"ok", false}, {"code", "goto-failed"}}));
  }
}

}  // namespace
}  // namespace tarnwick
