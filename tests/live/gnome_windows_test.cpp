// Windows, applications, focus, window operations, layouts and
// accessibility through the built tarnwick-companion on the headless GNOME
// desktop. What the companion did is read back without it: the window list,
// frames and layouts from the project's shell extension (called by the
// harness with its own libdbus client: frames only the shell knows), focus
// from the applications' own reports, layouts from gsettings, and the
// accessibility requests from the probe application.

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <thread>

#include "tests/live/gnome_reporting_app.h"
#include "tests/live/harness/capture_png.h"
#include "tests/live/harness/remote_desktop.h"

namespace tarnwick::live {
namespace {

const std::string kProbeApp = TARNWICK_LIVE_PROBE_APP;
const std::string kColorApp = TARNWICK_LIVE_COLOR_APP;
const std::string kGtk4ProbeApp =
    (std::filesystem::path(__FILE__).parent_path() / "apps/gtk4_probe_app.py").string();
const char* const kExtensionUuid = "companion-shell@tarnwick.org";

// Rounds to the nearest integer, so 199.6 becomes 200 and can be compared exactly with the shell's
// integers. A missing member becomes -1000000000, which matches no real frame.
Rect companionRect(const Json& r) {
  auto at = [&](const char* key) { return static_cast<int64_t>(std::llround(r.value(key, -1e9))); };
  return {at("x"), at("y"), at("w"), at("h")};
}

Rect shellRect(const Json& r) {
  // The shell spells the sizes "width" and "height" where the companion has "w" and "h". The
  // fallback of -1 differs from the one in companionRect, so two replies that both lack a member
  // still compare unequal.
  return {r.value("x", int64_t{-1}), r.value("y", int64_t{-1}), r.value("width", int64_t{-1}),
          r.value("height", int64_t{-1})};
}

std::string describe(const Rect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" + std::to_string(r.h);
}

// The pointer refers into the list passed in, so it is good only while that list is alive and
// unchanged. Callers have to check for null before using it.
const Json* entryFor(const Json& list, int64_t id) {
  for (const Json& w : list)
    if (w.value("windowId", int64_t{-1}) == id) return &w;
  return nullptr;
}


class GnomeWindows : public GnomeLiveTest {
 protected:
  // Derived suites inherit this, and googletest runs it at the end of each of them. Setting the
  // pointers back to null makes the next suite's SetUp start new windows instead of using deleted
  // ones.
  static void TearDownTestSuite() {
    delete first_;
    delete second_;
    first_ = second_ = nullptr;
  }
  void SetUp() override {
    GnomeLiveTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // here before the desktop is used.
    if (HasFatalFailure()) return;
    // Started once the shared desktop is up, kept for the suite's tests.
    if (!first_) first_ = startColour("First GNOME window", "org.example.FirstGnome", "406080").release();
    // release() hands the ownership to the static pointer; TearDownTestSuite deletes it.
    if (!second_) second_ = startColour("Second GNOME window", "org.example.SecondGnome", "804060").release();
    ASSERT_TRUE(first_->id() && second_->id()) << "the windows did not come up";
    companion = startCompanion();
    // The whole reply is compared, so an additional member would fail as well as a different
    // state.
    EXPECT_EQ(companion->call("request-permission", {{"kind", "accessibility"}}),
              Json({{"kind", "accessibility"}, {"state", "granted"}}));
  }
  void TearDown() override {
    // The companion is null when SetUp stopped before starting it.
    if (companion) expectCleanExit(*companion);
  }

  // The colour is passed as six hex digits, which the capture test expects back as a pixel:
  // "406080" is read there as 0x406080.
  static std::unique_ptr<ReportingApp> startColour(const std::string& title, const std::string& appId,
                                                   const std::string& colour) {
    return startReportingApp(desktop(), shell(), title, appId,
                             {"/usr/bin/python3", kColorApp, title, appId, colour, "400", "300"});
  }
  // Gives the window the focus through the shell and waits until its
  // application says it has it.
  static bool focusByShell(ReportingApp& app) {
    // Taken before the activation, so a report that arrives while the shell call is still running
    // is found too.
    size_t from = app.reports.size();
    if (!shell().activateWindow(app.id()).value_or(false)) return false;
    // A window that already has the focus may send no new report, so the known state is accepted
    // before waiting for one.
    return app.active() == true || app.waitFor([](const Json& r) { return isEvent(r, "active") && r["active"] == true; }, from);
  }
  // Waits until the application reports gaining the focus.
  static bool awaitActive(ReportingApp& app, size_t from) {
    // The caller must take the starting index before the action that moves the focus; taken later,
    // it could skip the very report waited for.
    return app.waitFor([](const Json& r) { return isEvent(r, "active") && r["active"] == true; }, from);
  }

  static ReportingApp* first_;
  static ReportingApp* second_;
  std::unique_ptr<CompanionSession> companion;
};

ReportingApp* GnomeWindows::first_ = nullptr;
ReportingApp* GnomeWindows::second_ = nullptr;

TEST_F(GnomeWindows, BothWindowListsAgreeWithTheShellsListFocusedFirst) {
  ASSERT_TRUE(focusByShell(*second_)) << second_->seen();
  Json raw = companion->call("list-windows");
  Json compact = companion->call("windows-list");
  Json shellList = shell().listWindows();
  ASSERT_TRUE(raw.is_array() && !raw.empty()) << raw.dump();
  ASSERT_TRUE(compact["windows"].is_array()) << compact.dump();
  EXPECT_EQ(raw[0].value("windowId", int64_t{0}), second_->id()) << "the focused window comes first";
  EXPECT_EQ(compact["windows"][0].value("windowId", int64_t{0}), second_->id()) << compact.dump();
  EXPECT_EQ(compact["windows"][0].value("frontmost", false), true);
  for (ReportingApp* app : {first_, second_}) {
    SCOPED_TRACE(app->title);
    Json w = shell().window(app->id());
    ASSERT_TRUE(w.is_object());
    const Json* listed = entryFor(raw, app->id());
    ASSERT_NE(listed, nullptr) << raw.dump();
    // The fallbacks here differ from the expected values, so a missing member fails the check
    // instead of passing as a default.
    EXPECT_EQ(listed->value("ownerPid", 0), app->pid());
    EXPECT_EQ(listed->value("title", ""), app->title);
    EXPECT_EQ(listed->value("layer", -1), 0);
    Rect frame = shellRect(w["frame"]);
    EXPECT_EQ(companionRect((*listed)["bounds"]), frame) << describe(frame);
    const Json* entry = entryFor(compact["windows"], app->id());
    ASSERT_NE(entry, nullptr) << compact.dump();
    // On this desktop the bundleId has to be the application id the window was started with.
    EXPECT_EQ(entry->value("bundleId", ""), app->appId);
    EXPECT_EQ(companionRect(*entry), frame) << describe(frame);
  }
  // Front to back as the shell stacks them: the other way round once the
  // first window is raised.
  ASSERT_TRUE(focusByShell(*first_)) << first_->seen();
  raw = companion->call("list-windows");
  // Gives the position in the list, or the list's size when the id is absent. With the first
  // window raised over the second, and nothing between them, the positions are 0 and 1.
  auto at = [&](const Json& list, uint32_t id) {
    return std::find_if(list.begin(), list.end(), [&](const Json& w) { return w.value("windowId", 0u) == id; }) -
           list.begin();
  };
  EXPECT_EQ(raw[0].value("windowId", int64_t{0}), first_->id()) << raw.dump();
  EXPECT_LT(at(raw, first_->id()), at(raw, second_->id())) << raw.dump();
  // Read again because the stacking changed; shellAt captures this variable by reference and
  // searches the new list.
  shellList = shell().listWindows();
  auto shellAt = [&](uint32_t id) {
    return std::find_if(shellList.begin(), shellList.end(), [&](const Json& w) { return w.value("id", 0u) == id; }) -
           shellList.begin();
  };
  EXPECT_LT(shellAt(first_->id()), shellAt(second_->id())) << shellList.dump();
}

TEST_F(GnomeWindows, FocusByPidBundleIdOrWindowReachesTheApplication) {
  // Starting from the second window makes each request below a real change of focus: to the first
  // by pid, to the second by bundle id, then back to the first by window id.
  ASSERT_TRUE(focusByShell(*second_)) << second_->seen();
  size_t from = first_->reports.size();
  Json byPid = companion->call("focus-app", {{"pid", first_->pid()}});
  EXPECT_TRUE(awaitActive(*first_, from)) << byPid.dump() << first_->seen();
  EXPECT_EQ(shell().window(first_->id()).value("focused", false), true);
  Json frontmost = companion->call("frontmost-app");
  EXPECT_EQ(frontmost.value("pid", 0), first_->pid()) << frontmost.dump();

  from = second_->reports.size();
  Json byBundle = companion->call("focus-app", {{"bundleId", second_->appId}});
  EXPECT_TRUE(awaitActive(*second_, from)) << byBundle.dump() << second_->seen();
  EXPECT_EQ(companion->call("frontmost-app").value("pid", 0), second_->pid());

  from = first_->reports.size();
  Json byWindow = companion->call("focus-window", {{"windowId", first_->id()}});
  EXPECT_EQ(byWindow.value("activated", false), true) << byWindow.dump();
  EXPECT_TRUE(awaitActive(*first_, from)) << byWindow.dump() << first_->seen();
  EXPECT_EQ(shell().window(first_->id()).value("focused", false), true);

  // An id that is expected to belong to no window: the companion has to answer with a reason
  // instead of claiming an activation.
  Json gone = companion->call("focus-window", {{"windowId", 999999}});
  EXPECT_EQ(gone, Json({{"supported", false}, {"reason", "window not found"}}));
}

TEST_F(GnomeWindows, WindowOpsMoveAndResizeWhatTheShellShows) {
  Json moved = companion->call("window-op", {{"pid", first_->pid()}, {"windowId", first_->id()}, {"op", "move"},
                                             {"x", 200}, {"y", 150}});
  EXPECT_EQ(moved.value("ok", false), true) << moved.dump();
  // Read once without waiting, so the move must already be in effect in the shell when the
  // companion's reply arrives.
  Rect frame = shellRect(shell().window(first_->id())["frame"]);
  EXPECT_EQ(frame.x, 200) << describe(frame);
  EXPECT_EQ(frame.y, 150) << describe(frame);

  Json resized = companion->call("window-op", {{"pid", first_->pid()}, {"windowId", first_->id()},
                                               {"op", "resize"}, {"width", 700}, {"height", 500}});
  EXPECT_EQ(resized.value("ok", false), true) << resized.dump();
  // The client answers the new size a moment later.
  Clock::time_point deadline = deadlineIn();
  // Reads the frame at least once and stops early when both sizes match; on a timeout the last
  // frame read goes to the comparison below.
  do {
    frame = shellRect(shell().window(first_->id())["frame"]);
    if (frame.w == 700 && frame.h == 500) break;
    std::this_thread::sleep_for(milliseconds(20));
  } while (Clock::now() < deadline);
  // The position is compared too: resizing must leave the window at the 200,150 the move gave it.
  EXPECT_EQ(frame, (Rect{200, 150, 700, 500})) << describe(frame);
  // The reply was made before the polling began, so the companion itself must have reported the
  // final frame, not the one from before the resize.
  EXPECT_EQ(companionRect(resized["frame"]), frame) << resized.dump();
}

// Runs a command in the desktop and returns what it printed, trimmed.
std::string inDesktop(const LiveDesktop& desktop, const std::vector<std::string>& argv) {
  std::optional<std::string> out = runTool(argv, desktop.env());
  // A failed run comes back as text, so it shows up in the messages of assertions that print the
  // result.
  if (!out) return "(failed)";
  while (!out->empty() && (out->back() == '\n' || out->back() == ' ')) out->pop_back();
  return *out;
}

TEST_F(GnomeWindows, CapturesShowEachWindowsColourWhereTheShellPlacesIt) {
  // The second window in front, over the first where they overlap.
  ASSERT_TRUE(focusByShell(*second_)) << second_->seen();
  Rect front = shellRect(shell().window(second_->id())["frame"]);
  uint32_t cx = static_cast<uint32_t>(front.x + front.w / 2), cy = static_cast<uint32_t>(front.y + front.h / 2);
  // A capture is the screen cast's latest frame, and the cast sends one
  // once the shell has drawn the change: until then the screen as it was.
  std::optional<Decoded> screen;
  for (auto deadline = deadlineIn(); Clock::now() < deadline; std::this_thread::sleep_for(milliseconds(50))) {
    screen = decodedCapture(companion->call("capture-frame"));
    ASSERT_TRUE(screen);
    ASSERT_EQ(screen->width, 1920u);
    ASSERT_EQ(screen->height, 1080u);
    if (screen->at(cx, cy) == 0x804060u) break;
  }
  EXPECT_EQ(screen->at(cx, cy), 0x804060u) << describe(front);

  // A window's own pixels, the size of its frame, even where another covers it.
  Rect back = shellRect(shell().window(first_->id())["frame"]);
  Json shot = companion->call("capture-window", {{"pid", first_->pid()}});
  std::optional<Decoded> window = decodedCapture(shot);
  ASSERT_TRUE(window) << shot.dump().substr(0, 300);
  EXPECT_EQ(window->width, static_cast<uint32_t>(back.w));
  EXPECT_EQ(window->height, static_cast<uint32_t>(back.h));
  EXPECT_EQ(window->at(window->width / 2, window->height / 2), 0x406080u);
}

// Uses the inherited windows and companion, and adds two views of the layouts that do not pass
// through the companion: the stored setting and the shell's active mark.
class GnomeLayouts : public GnomeWindows {
 protected:
  std::string sources() {
    // Returns the setting as gsettings prints it, so callers search the text for an entry such as
    // ('xkb', 'de').
    return inDesktop(desktop(), {"gsettings", "get", "org.gnome.desktop.input-sources", "sources"});
  }
  // The id of the layout the shell marks active.
  std::string shellActive() {
    for (const Json& layout : shell().listLayouts())
      if (layout.value("active", false)) return layout.value("id", "");
    return "";
  }
};

TEST_F(GnomeLayouts, InputSourceFollowsTheShellAndSelectingEnablesThroughGsettings) {
  // The rest of the test builds on this starting point, so a different layout stops it here.
  ASSERT_EQ(companion->call("input-source"), Json({{"id", "us"}, {"asciiCapable", true}, {"usLayout", true}}));
  EXPECT_EQ(shellActive(), "us");

  // A layout not yet enabled is added to the sources, then selected.
  Json selected = companion->call("select-input-source", {{"id", "de"}});
  EXPECT_EQ(selected, Json({{"ok", true}, {"currentId", "de"}}));
  EXPECT_NE(sources().find("('xkb', 'de')"), std::string::npos) << sources();
  // The layout the user had stays: enabling adds, it does not replace.
  std::vector<std::string> ids;
  for (const Json& layout : shell().listLayouts()) ids.push_back(layout.value("id", ""));
  // The order counts: the new layout has to be appended after the existing one, not put before it.
  EXPECT_EQ(ids, (std::vector<std::string>{"us", "de"})) << sources();
  EXPECT_EQ(shellActive(), "de");
  EXPECT_EQ(companion->call("input-source"), Json({{"id", "de"}, {"asciiCapable", true}, {"usLayout", false}}));

  // Back to an ASCII US layout from another one.
  Json ensured = companion->call("ensure-ascii-input");
  // The German layout was just reported as ASCII capable, yet a switch is required here: being
  // ASCII capable is not enough when the layout is not a US one.
  EXPECT_EQ(ensured.value("switched", false), true) << ensured.dump();
  EXPECT_EQ(ensured.value("currentId", ""), "us") << ensured.dump();
  EXPECT_EQ(shellActive(), "us") << shell().listLayouts().dump();

  // Selected by the shell, the companion reports the new one.
  for (const Json& layout : shell().listLayouts()) {
    if (layout.value("id", "") == "de") {
      // The shell selects by index while the test knows the id, so the index is looked up in the
      // current list.
      ASSERT_TRUE(shell().selectLayout(layout.value("index", 0u)).value_or(false));
    }
  }
  Clock::time_point deadline = deadlineIn();
  while (shellActive() != "de" && Clock::now() < deadline) std::this_thread::sleep_for(milliseconds(20));
  ASSERT_EQ(shellActive(), "de") << shell().listLayouts().dump();
  EXPECT_EQ(companion->call("input-source").value("id", ""), "de");

  Json unknown = companion->call("select-input-source", {{"id", "no-such-layout"}});
  // A refused request must leave everything as it was: the current layout stays "de" and the
  // unknown id does not reach the sources.
  EXPECT_EQ(unknown.value("ok", true), false) << unknown.dump();
  EXPECT_EQ(unknown.value("currentId", ""), "de") << unknown.dump();
  EXPECT_EQ(sources().find("no-such-layout"), std::string::npos) << sources();
  // Makes "us" active again, since the setting belongs to the shared desktop and outlasts this
  // test. "de" stays among the enabled sources.
  EXPECT_EQ(companion->call("select-input-source", {{"id", "us"}}).value("currentId", ""), "us");
}

// A probe with its controls, of one toolkit: GTK 3 reports accessible
// positions relative to its whole surface (the buffer, shadow included),
// GTK 4 relative to its frame inside the shadow.
struct Toolkit {
  const char* name;
  std::vector<std::string> argv;  // without the title and application id
  EnvMap env;
};

const Toolkit kToolkits[] = {
    {"gtk3", {"/usr/bin/python3", kProbeApp}, {{"TARNWICK_PROBE_CONTROLS", "1"}}},
    {"gtk4", {"/usr/bin/python3", kGtk4ProbeApp}, {}},
};

// The probe of each toolkit, active; a companion with accessibility on.
class GnomeAccessibility : public GnomeLiveTest, public ::testing::WithParamInterface<Toolkit> {
 protected:
  static void TearDownTestSuite() {
    probes_.clear();
    keyboard_.reset();
  }
  void SetUp() override {
    GnomeLiveTest::SetUp();
    if (HasFatalFailure()) return;
    // The companion reads the focused window from the toolkit's "active"
    // state, which GTK 4 gives only to a window with the keyboard focus: a
    // session of the test's own gives the seat a keyboard, as a desktop has.
    if (!keyboard_) keyboard_ = std::make_unique<RemoteDesktopSession>(desktop().env().at("DBUS_SESSION_BUS_ADDRESS"));
    ASSERT_TRUE(keyboard_->started()) << keyboard_->error();
    std::unique_ptr<ReportingApp>& probe = probes_[GetParam().name];
    if (!probe) {
      const std::string title = std::string("GNOME accessibility probe ") + GetParam().name;
      const std::string appId = std::string("org.example.GnomeAx.") + GetParam().name;
      std::vector<std::string> argv = GetParam().argv;
      argv.insert(argv.end(), {title, appId});
      probe = startReportingApp(desktop(), shell(), title, appId, argv, GetParam().env);
    }
    probe_ = probe.get();
    ASSERT_TRUE(probe_->id()) << "the probe window did not come up";
    // The other toolkit's probe may cover this one.
    for (const auto& [name, other] : probes_)
      if (other.get() != probe_) shell().moveResizeWindow(other->id(), 1300, 700, 0, 0);
    ASSERT_TRUE(shell().activateWindow(probe_->id()).value_or(false));
    ASSERT_TRUE(probe_->waitFor([&](const Json&) { return focused(); }, 0)) << probe_->seen();
    companion = startCompanion();
    EXPECT_EQ(companion->call("request-permission", {{"kind", "accessibility"}}),
              Json({{"kind", "accessibility"}, {"state", "granted"}}));
  }
  void TearDown() override {
    if (companion) expectCleanExit(*companion);
  }
  // Whether the probe's latest focus report says it has the focus.
  bool focused() const {
    for (auto r = probe_->reports.rbegin(); r != probe_->reports.rend(); ++r)
      if (isEvent(*r, "focus")) return r->value("focused", false);
    return false;
  }

  // The probe's widgets as it reports them now, on the screen: the buffer
  // origin from the shell plus the widget's place in the window's surface.
  std::map<std::string, Rect> widgetsOnScreen() {
    // Taken before the request is sent, so an earlier layout report, from before the window moved,
    // is not mistaken for the answer.
    size_t from = probe_->reports.size();
    if (!probe_->send({{"cmd", "layout"}}) || !probe_->waitFor([](const Json& r) { return isEvent(r, "layout"); }, from))
      return {};
    // The buffer can begin outside the visible frame, for example where the client draws a shadow.
    // With the buffer at 274,177, a widget at 40,60 in the surface lies at 314,237 on the screen.
    Json buffer = shell().window(probe_->id())["buffer"];
    std::map<std::string, Rect> out;
    for (auto& [name, r] : probe_->reports.back()["widgets"].items())
      out[name] = {buffer.value("x", 0) + r.value("x", 0), buffer.value("y", 0) + r.value("y", 0), r.value("w", 0),
                   r.value("h", 0)};
    return out;
  }
  // Returns the first element with this role and title; one without a title matches "". A miss
  // records a failure but does not stop the test, so callers must check for null. The pointer is
  // good only as long as the tree.
  const Json* element(const Json& tree, const std::string& role, const std::string& title) {
    for (const Json& e : tree["elements"])
      if (e.value("role", "") == role && e.value("title", "") == title) return &e;
    ADD_FAILURE() << role << " '" << title << "' missing from " << tree.dump();
    return nullptr;
  }

  static std::map<std::string, std::unique_ptr<ReportingApp>> probes_;
  static std::unique_ptr<RemoteDesktopSession> keyboard_;
  ReportingApp* probe_ = nullptr;
  std::unique_ptr<CompanionSession> companion;
};

std::map<std::string, std::unique_ptr<ReportingApp>> GnomeAccessibility::probes_;
std::unique_ptr<RemoteDesktopSession> GnomeAccessibility::keyboard_;

TEST_P(GnomeAccessibility, FramesAreScreenCoordinatesWhereverTheWindowLies) {
  for (Point at : {Point{0, 0}, Point{300, 200}}) {
    SCOPED_TRACE(std::to_string(at.x) + "," + std::to_string(at.y));
    ASSERT_TRUE(shell().moveResizeWindow(probe_->id(), at.x, at.y, 0, 0).value_or(false));
    Json frame;
    for (auto deadline = deadlineIn(); Clock::now() < deadline; std::this_thread::sleep_for(milliseconds(20))) {
      frame = shell().window(probe_->id())["frame"];
      if (frame.value("x", int64_t{-1}) == at.x && frame.value("y", int64_t{-1}) == at.y) break;
    }
    ASSERT_EQ(frame.value("x", int64_t{-1}), at.x) << frame.dump();
    ASSERT_EQ(frame.value("y", int64_t{-1}), at.y) << frame.dump();
    std::map<std::string, Rect> widgets = widgetsOnScreen();
    ASSERT_FALSE(widgets.empty());
    Json tree = companion->call("ax-tree");
    ASSERT_EQ(tree.value("status", ""), "ok") << tree.dump();
    for (auto [role, title, widget] : {std::tuple{"AXTextField", "", "entry"},
                                       std::tuple{"AXButton", "Press me", "button"},
                                       std::tuple{"AXCheckBox", "Wrap lines", "check"}}) {
      SCOPED_TRACE(widget);
      const Json* e = element(tree, role, title);
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(companionRect((*e)["frame"]), widgets.at(widget)) << describe(widgets.at(widget));
    }
    const Rect check = widgets.at("check");
    Json hit = companion->call("ax-focused", {{"x", check.x + check.w / 2.0}, {"y", check.y + check.h / 2.0}});
    EXPECT_EQ(hit["at"], Json({{"role", "AXCheckBox"}, {"title", "Wrap lines"}, {"sameApp", true}})) << hit.dump();
  }
}

// GTK 3 only: GTK 4 (4.18) takes a new text but its entry's Text answers
// empty afterwards, so the companion cannot confirm it.
class GnomeAccessibilityActions : public GnomeAccessibility {};

TEST_P(GnomeAccessibilityActions, SettingAValueAndPressingAButtonReachTheApplication) {
  Json tree = companion->call("ax-tree");
  const Json* entry = element(tree, "AXTextField", "");
  const Json* button = element(tree, "AXButton", "Press me");
  ASSERT_TRUE(entry && button);
  size_t from = probe_->reports.size();
  const std::string text = "written \u00e9\u65e5\U0001F600";
  EXPECT_EQ(companion->call("ax-set-value", {{"ref", entry->value("ref", "")}, {"text", text}}),
            Json({{"ok", true}, {"role", "AXTextField"}}));
  EXPECT_TRUE(probe_->waitFor([&](const Json& r) { return isEvent(r, "text") && r.value("text", "") == text; }, from));
  from = probe_->reports.size();
  EXPECT_EQ(companion->call("ax-press", {{"ref", button->value("ref", "")}}).value("ok", false), true);
  EXPECT_TRUE(probe_->waitFor([](const Json& r) { return isEvent(r, "clicked"); }, from));
}

std::string toolkitName(const ::testing::TestParamInfo<Toolkit>& info) { return info.param.name; }
void PrintTo(const Toolkit& toolkit, std::ostream* out) { *out << toolkit.name; }

// GTK 4 on GNOME 48 (4.18): the GNOME 43 machine's GTK 4.8 names its entries
// "GtkEntry" on the accessibility bus.
std::vector<Toolkit> toolkitsOfTheDesktop() {
  if (LiveDesktop::gnome48Flavour()) return {std::begin(kToolkits), std::end(kToolkits)};
  return {kToolkits[0]};
}

INSTANTIATE_TEST_SUITE_P(Toolkits, GnomeAccessibility, ::testing::ValuesIn(toolkitsOfTheDesktop()), toolkitName);
INSTANTIATE_TEST_SUITE_P(Toolkits, GnomeAccessibilityActions, ::testing::Values(kToolkits[0]), toolkitName);

// The extension turned off in the running shell (as a user would, through
// the shell's own extensions service), then on again.
class GnomeWithoutExtension : public GnomeWindows {
 protected:
  // Success is judged by whether the extension answers a version request, not by what gdbus
  // printed; that output only goes into the failure message.
  bool setExtension(bool enabled) {
    std::string out = inDesktop(desktop(), {"gdbus", "call", "--session", "--timeout", "10", "--dest",
                                            "org.gnome.Shell.Extensions", "--object-path", "/org/gnome/Shell/Extensions",
                                            "--method",
                                            std::string("org.gnome.Shell.Extensions.") +
                                                (enabled ? "EnableExtension" : "DisableExtension"),
                                            kExtensionUuid});
    Clock::time_point deadline = deadlineIn();
    // Works in both directions: turning on waits until a version comes back, turning off until
    // none does.
    while (shell().version().has_value() != enabled) {
      if (Clock::now() > deadline) {
        ADD_FAILURE() << "the extension did not turn " << (enabled ? "on" : "off") << ": " << out;
        return false;
      }
      std::this_thread::sleep_for(milliseconds(50));
    }
    return true;
  }
  // The companion's window list once it has one of this many entries or more (or at the deadline).
  Json windowsOnceAtLeast(CompanionSession& c, size_t count) {
    // Asks at least once and returns the last reply even when it is too short, so the caller's
    // assertion can print it.
    Json raw;
    Clock::time_point deadline = deadlineIn();
    do {
      raw = c.call("list-windows");
      if (raw.is_array() && raw.size() >= count) break;
      std::this_thread::sleep_for(milliseconds(100));
    } while (Clock::now() < deadline);
    return raw;
  }
};

TEST_F(GnomeWithoutExtension, WindowListsAreEmptyWithADiagnosticAndComeBackWithTheExtension) {
  ASSERT_TRUE(setExtension(false));
  // A second companion, started while the extension is already off; the one from SetUp was started
  // before the switch.
  CompanionSession without(desktop());
  EXPECT_EQ(without.call("list-windows"), Json::array());
  EXPECT_EQ(without.call("windows-list")["windows"], Json::array());
  // It keeps serving what does not need the extension.
  Json frontmost = without.request("frontmost-app");
  EXPECT_TRUE(frontmost.is_object() && frontmost.contains("id")) << frontmost.dump();
  EXPECT_NE(without.diagnostics().find("extension companion-shell@tarnwick.org does not answer"), std::string::npos)
      << without.diagnostics();

  // The checks since the switch-off are not fatal, so a mismatch among them still reaches this
  // line and the shared desktop gets its extension back.
  ASSERT_TRUE(setExtension(true));
  // The same process has to find the windows again without a restart. Two entries are awaited, one
  // for each of the suite's windows.
  Json raw = windowsOnceAtLeast(without, 2);
  EXPECT_NE(entryFor(raw, first_->id()), nullptr) << raw.dump();
  EXPECT_NE(without.diagnostics().find("extension companion-shell@tarnwick.org answers"), std::string::npos)
      << without.diagnostics();
  // TearDown only ends the fixture's companion, so this one is finished here. The exit code has a
  // meaning only after WIFEXITED confirms a normal exit.
  std::optional<int> status = without.finish();
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << without.diagnostics();
}

}  // namespace
}  // namespace tarnwick::live
