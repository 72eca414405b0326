// Menus and file choosers of real GTK applications through the built
// tarnwick-companion (menu-select, file-dialog, paste-text), on a private
// desktop. The oracles: the item states the application publishes on the
// accessibility bus read by a script of the test's own, the probe's reports,
// and the path a file chooser prints when it closes.

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/live/harness/control_probe.h"
#include "tests/live/harness/desktop_app.h"
#include "tests/live/harness/live_test.h"

namespace tarnwick::live {
namespace {

// Turns the desktop's accessibility switch on through the companion, as a
// host does once before its first accessibility request.
void grantAccess(CompanionSession& companion) {
  EXPECT_EQ(companion.call("request-permission", {{"kind", "accessibility"}}),
            Json({{"kind", "accessibility"}, {"state", "granted"}}));
}

// Polls the item's state on the accessibility bus until it is `checked`.
bool awaitChecked(const EnvMap& env, pid_t pid, const std::vector<std::string>& titles, bool checked) {
  auto deadline = deadlineIn();
  for (;;) {
    std::optional<MenuItemState> state = menuItemState(env, pid, titles);
    if (state && state->checked == checked) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(100));
  }
}

// A companion with accessibility on; applications come per test.
class LiveMenus : public LiveTest {
 protected:
  void SetUp() override {
    LiveTest::SetUp();
    if (HasFatalFailure()) return;
    companion = startCompanion();
    grantAccess(*companion);
  }
  void TearDown() override {
    if (companion) expectCleanExit(*companion);
  }

  // gtk3-demo-application in front: a menu bar with nested menus of radio
  // and check items ("Preferences" > "Color" > "Red", "Green", "Blue").
  std::unique_ptr<DesktopApp> startDemo() {
    auto demo = std::make_unique<DesktopApp>(desktop().env(), std::vector<std::string>{"gtk3-demo-application"},
                                             observer());
    EXPECT_TRUE(demo->ready()) << "gtk3-demo-application mapped no window";
    if (demo->ready()) {
      EXPECT_TRUE(observer().awaitActive(demo->window()));
    }
    return demo;
  }
  bool checked(const DesktopApp& app, const std::vector<std::string>& titles, bool state) {
    return awaitChecked(desktop().env(), app.pid(), titles, state);
  }

  std::unique_ptr<CompanionSession> companion;
};

TEST_F(LiveMenus, SelectsItemsThreeAndTwoLevelsDeepInTheFrontApplication) {
  auto demo = startDemo();
  ASSERT_TRUE(demo->ready());
  ASSERT_TRUE(checked(*demo, {"Preferences", "Color", "Red"}, true)) << "the demo starts with Red";
  ASSERT_TRUE(checked(*demo, {"Preferences", "Bold"}, false));

  ASSERT_EQ(companion->call("menu-select", {{"path", {"Preferences", "Color", "Blue"}}}),
            Json({{"ok", true}, {"path", {"Preferences", "Color", "Blue"}}}));
  EXPECT_TRUE(checked(*demo, {"Preferences", "Color", "Blue"}, true));
  EXPECT_TRUE(checked(*demo, {"Preferences", "Color", "Red"}, false));

  // Titles match in any letter case and spacing; the reply spells them as
  // the application does.
  ASSERT_EQ(companion->call("menu-select", {{"path", {"preferences", " BOLD "}}}),
            Json({{"ok", true}, {"path", {"Preferences", "Bold"}}}));
  EXPECT_TRUE(checked(*demo, {"Preferences", "Bold"}, true));
  demo->end();
}

TEST_F(LiveMenus, SelectsInAnApplicationBehindTheFrontOneByItsPid) {
  auto demo = startDemo();
  ASSERT_TRUE(demo->ready());
  auto front = startProbe("Probe without menus", "org.example.MenuFront");
  ASSERT_TRUE(front->ready());

  ASSERT_EQ(companion->call("menu-select", {{"path", {"Preferences", "Shape", "Square"}}, {"pid", demo->pid()}}),
            Json({{"ok", true}, {"path", {"Preferences", "Shape", "Square"}}}));
  EXPECT_TRUE(checked(*demo, {"Preferences", "Shape", "Square"}, true));
  EXPECT_TRUE(checked(*demo, {"Preferences", "Shape", "Oval"}, false));
  // The front application has no menu bar.
  EXPECT_EQ(companion->call("menu-select", {{"path", {"Preferences", "Bold"}}}),
            Json({{"ok", false}, {"code", "no-menu-bar"}}));
  EXPECT_TRUE(checked(*demo, {"Preferences", "Bold"}, false));
  front->end();
  demo->end();
}

TEST_F(LiveMenus, PathsThatLeadNowhereNameTheLevelThatFailed) {
  auto demo = startDemo();
  ASSERT_TRUE(demo->ready());
  struct Case {
    std::vector<std::string> path;
    int level;
  } cases[] = {
      {{"Nowhere"}, 0},
      {{"Preferences", "Colour"}, 1},
      {{"Preferences", "Color", "Purple"}, 2},
      {{"Preferences", "Bold", "Heavier"}, 2},  // "Bold" has no menu
      {{"Help", "About", "Credits", "More"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Json(c.path).dump());
    EXPECT_EQ(companion->call("menu-select", {{"path", c.path}}),
              Json({{"ok", false}, {"code", "item-not-found"}, {"level", c.level}}));
  }
  // Nothing was pressed on the way.
  EXPECT_TRUE(checked(*demo, {"Preferences", "Color", "Red"}, true));
  EXPECT_TRUE(checked(*demo, {"Preferences", "Bold"}, false));
  demo->end();
}

TEST_F(LiveMenus, ADisabledItemIsNamedAndNotPressed) {
  ControlProbe probe(desktop().env(), "Probe with menus", "org.example.MenuProbe");
  ASSERT_TRUE(probe.ready());
  ASSERT_TRUE(observer().awaitActive(probe.window()));

  EXPECT_EQ(companion->call("menu-select", {{"path", {"probe", "disabled action"}}}),
            Json({{"ok", false}, {"code", "item-disabled"}, {"path", {"Probe", "Disabled action"}}}));
  struct Case {
    std::vector<std::string> path;
    std::string item;
  } cases[] = {
      {{"Probe", "Enabled action"}, "Enabled action"},
      {{"Probe", "More", "Deep action"}, "Deep action"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    size_t from = probe.reports().size();
    ASSERT_EQ(companion->call("menu-select", {{"path", c.path}}), Json({{"ok", true}, {"path", c.path}}));
    EXPECT_TRUE(probe.waitFor(
        [&](const Json& r) { return r.value("event", "") == "menu" && r.value("item", "") == c.item; }, from));
  }
  // The probe reports activations in order: the disabled item's would have
  // come before the others.
  EXPECT_FALSE(probe.saw("menu", "Disabled action"));
  probe.end();
}

// A temporary folder with one file, and a companion with accessibility on.
class LiveFileDialogs : public LiveMenus {
 protected:
  void SetUp() override {
    LiveMenus::SetUp();
    if (HasFatalFailure()) return;
    char dir[] = "/tmp/tarnwick-files.XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    folder = dir;
    std::ofstream(folder + "/notes.txt") << "notes\n";
  }
  void TearDown() override {
    LiveMenus::TearDown();
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }

  // zenity with these arguments in front, its standard output on a pipe.
  std::unique_ptr<DesktopApp> startChooser(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"zenity"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto chooser = std::make_unique<DesktopApp>(desktop().env(), argv, observer());
    EXPECT_TRUE(chooser->ready()) << "zenity mapped no window";
    if (chooser->ready()) {
      EXPECT_TRUE(observer().awaitActive(chooser->window()));
    }
    return chooser;
  }
  // What the chooser printed once it exited with status 0; "(failed)" else.
  static std::string chosenPath(DesktopApp& chooser) {
    auto deadline = deadlineIn();
    std::string out = chooser.process().readAll(deadline);
    std::optional<int> status = chooser.process().waitExit(deadline);
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) return "(failed) " + out;
    return out;
  }

  std::string folder;
};

TEST_F(LiveFileDialogs, OpenAndSaveChoosersTakeThePath) {
  struct Case {
    std::vector<std::string> args;
    std::string file;
  } cases[] = {
      {{"--file-selection"}, "notes.txt"},
      {{"--file-selection", "--save"}, "new report.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Json(c.args).dump());
    auto chooser = startChooser(c.args);
    ASSERT_TRUE(chooser->ready());
    const std::string path = folder + "/" + c.file;
    Json result = companion->call("file-dialog", {{"path", path}});
    // Whatever the reply, what the chooser printed tells whether it took the path.
    EXPECT_EQ(result.value("ok", false), true) << result.dump();
    EXPECT_EQ(result.value("dialog", ""), "window") << result.dump();
    EXPECT_EQ(result.value("closed", false), true) << result.dump();
    EXPECT_EQ(chosenPath(*chooser), path + "\n");
    chooser->end();
  }
}

TEST_F(LiveFileDialogs, AFolderThatDoesNotExistLeavesTheChooserOpen) {
  auto chooser = startChooser({"--file-selection"});
  ASSERT_TRUE(chooser->ready());
  Json result = companion->call("file-dialog", {{"path", folder + "/no-such-folder/notes.txt"}});
  EXPECT_EQ(result.value("ok", true), false) << result.dump();
  EXPECT_EQ(result.value("code", ""), "folder-not-found") << result.dump();
  EXPECT_EQ(result.value("dialog", ""), "window") << result.dump();
  // The chooser neither closed nor chose anything.
  EXPECT_FALSE(chooser->process().waitExit(Clock::now())) << "the chooser closed";
  chooser->end();
  EXPECT_EQ(chooser->process().readAll(deadlineIn()), "");
}

TEST_F(LiveFileDialogs, PastedTextReachesTheLocationField) {
  auto chooser = startChooser({"--file-selection"});
  ASSERT_TRUE(chooser->ready());
  // A typed "/" opens the chooser's location field holding it.
  EXPECT_EQ(companion->call("type-text", {{"text", "/"}}), Json({{"ok", true}, {"typed", 1}}));
  const std::string path = folder + "/notes.txt";
  EXPECT_EQ(companion->call("paste-text", {{"text", path.substr(1)}}), Json({{"ok", true}, {"restored", true}}));
  EXPECT_EQ(companion->call("press-key", {{"keyCode", 36}}), Json({{"ok", true}}));  // Return
  EXPECT_EQ(chosenPath(*chooser), path + "\n");
  chooser->end();
}

}  // namespace
}  // namespace tarnwick::live
