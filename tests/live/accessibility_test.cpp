// Controls of real GTK applications through the built tarnwick-companion's
// accessibility requests (ax-tree, ax-find, ax-press, ax-set-value,
// ax-focused) and window operations, on a private desktop. What a request did
// is read back from the application's own reports and from the X server.

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/live/harness/control_probe.h"
#include "tests/live/harness/desktop_app.h"
#include "tests/live/harness/live_test.h"

namespace tarnwick::live {
namespace {

// Turns the desktop's accessibility switch on through the companion, as a
// host does once before its first accessibility request.
void grantAccessibility(CompanionSession& companion) {
  EXPECT_EQ(companion.call("request-permission", {{"kind", "accessibility"}}),
            Json({{"kind", "accessibility"}, {"state", "granted"}}));
}

Rect frameOf(const Json& element) {
  const Json& f = element.value("frame", Json::object());
  auto at = [&](const char* key) { return static_cast<int64_t>(std::llround(f.value(key, -1e9))); };
  return {at("x"), at("y"), at("w"), at("h")};
}

bool inside(const Rect& inner, const Rect& outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
         inner.y + inner.h <= outer.y + outer.h;
}

std::string describe(const Rect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" + std::to_string(r.h);
}

// An element's role, where a secure text field may be a role or a subrole.
std::string roleOf(const Json& element) {
  const std::string secure = "AXSecureTextField";
  return element.value("subrole", "") == secure ? secure : element.value("role", "");
}

// The first element of an ax-tree result with this role and title (""
// matches an element without a title).
const Json* findElement(const Json& tree, const std::string& role, const std::string& title) {
  auto elements = tree.find("elements");
  if (elements == tree.end() || !elements->is_array()) return nullptr;
  for (const Json& e : *elements)
    if (roleOf(e) == role && e.value("title", "") == title) return &e;
  return nullptr;
}

double numberIn(const Json& element) {
  std::string value = element.value("value", "nan");
  return std::strtod(value.c_str(), nullptr);
}

// The probe with its controls in front, a companion with accessibility on.
class LiveAccessibility : public LiveTest {
 protected:
  void SetUp() override {
    LiveTest::SetUp();
    if (HasFatalFailure()) return;
    probe = std::make_unique<ControlProbe>(desktop().env(), "Accessibility probe", "org.example.AxProbe");
    ASSERT_TRUE(probe->ready()) << "the probe reported no window";
    ASSERT_TRUE(observer().awaitActive(probe->window()));
    companion = startCompanion();
    grantAccessibility(*companion);
  }
  void TearDown() override {
    if (companion) expectCleanExit(*companion);
    if (probe) probe->end();
  }

  Json tree(const Json& params = Json::object()) {
    Json result = companion->call("ax-tree", params);
    EXPECT_EQ(result.value("status", ""), "ok") << result.dump();
    return result;
  }
  // The reference of a control in a fresh snapshot; "" (and a failure) when
  // it is not there.
  std::string refOf(const std::string& role, const std::string& title) {
    Json snapshot = tree();
    const Json* e = findElement(snapshot, role, title);
    EXPECT_NE(e, nullptr) << role << " '" << title << "' missing from " << snapshot.dump();
    return e ? e->value("ref", "") : "";
  }
  bool awaitReport(const std::string& event, size_t from, const std::function<bool(const Json&)>& also) {
    return probe->waitFor([&](const Json& r) { return r.value("event", "") == event && also(r); }, from);
  }

  std::unique_ptr<ControlProbe> probe;
  std::unique_ptr<CompanionSession> companion;
};

TEST_F(LiveAccessibility, TreeListsTheProbesControlsInOrderWithTheirOwnFrames) {
  ASSERT_TRUE(probe->reset("draft"));
  Json snapshot = tree();
  EXPECT_EQ(snapshot["app"].value("pid", int64_t{-1}), probe->pid()) << snapshot["app"].dump();
  EXPECT_EQ(snapshot.value("windowTitle", ""), probe->title());
  EXPECT_EQ(snapshot.value("truncated", true), false);

  struct Expected {
    std::string role, title, widget;
    bool enabled;
  } expected[] = {
      {"AXTextField", "", "entry", true},       {"AXSlider", "", "scale", true},
      {"AXCheckBox", "Wrap lines", "check", true}, {"AXButton", "Press me", "button", true},
      {"AXButton", "Vanishing", "vanishing", true}, {"AXButton", "Unavailable", "unavailable", false},
      {"AXSecureTextField", "", "secret", true},
  };
  const Json& elements = snapshot["elements"];
  ASSERT_EQ(elements.size(), std::size(expected)) << "the window holds these controls only: " << elements.dump();
  const Rect window = observer().facts(probe->window()).frame;
  std::set<std::string> refs;
  for (size_t i = 0; i < std::size(expected); ++i) {
    const Expected& want = expected[i];
    const Json& e = elements[i];
    SCOPED_TRACE(want.role + " " + want.widget + ": " + e.dump());
    EXPECT_EQ(roleOf(e), want.role);
    EXPECT_EQ(e.value("title", ""), want.title);
    EXPECT_EQ(e.value("enabled", !want.enabled), want.enabled);
    EXPECT_EQ(e.value("depth", -1), 0);
    EXPECT_EQ(frameOf(e), probe->widgets().at(want.widget)) << describe(probe->widgets().at(want.widget));
    EXPECT_TRUE(inside(frameOf(e), window)) << "window " << describe(window);
    std::string ref = e.value("ref", "");
    EXPECT_EQ(ref.rfind("ax1:" + std::to_string(probe->pid()) + ":", 0), 0u);
    refs.insert(ref);
  }
  EXPECT_EQ(refs.size(), std::size(expected)) << "references must differ";

  EXPECT_EQ(elements[0].value("value", ""), "draft");
  EXPECT_EQ(elements[0].value("settable", false), true);
  EXPECT_EQ(numberIn(elements[1]), 0.0);
  EXPECT_EQ(elements[2].value("value", ""), "0");
  for (size_t i = 2; i < 6; ++i) EXPECT_EQ(elements[i].value("press", false), true) << elements[i];
  EXPECT_EQ(elements[6].value("redacted", false), true);
}

TEST_F(LiveAccessibility, APasswordIsNeverReadWrittenOrSearched) {
  Json snapshot = tree();
  const Json* secret = findElement(snapshot, "AXSecureTextField", "");
  ASSERT_NE(secret, nullptr) << snapshot.dump();
  EXPECT_EQ(secret->value("redacted", false), true) << secret->dump();
  EXPECT_FALSE(secret->contains("value")) << secret->dump();
  EXPECT_EQ(snapshot.dump().find("hunter2"), std::string::npos) << snapshot.dump();

  EXPECT_EQ(companion->call("ax-find", {{"text", "hunter2"}, {"mode", "text"}}),
            Json({{"status", "ok"}, {"found", false}, {"truncated", false}}));
  Json refused = companion->call("ax-set-value", {{"ref", (*secret)["ref"]}, {"text", "guess"}});
  EXPECT_EQ(refused, Json({{"ok", false}, {"code", "secure-field"}, {"role", secret->value("role", "")}}));
  // The probe answers in order: a change of the password would come before
  // the reset's report.
  ASSERT_TRUE(probe->reset());
  EXPECT_FALSE(probe->saw("secret")) << "the password was written";
}

TEST_F(LiveAccessibility, FindsControlsByTitleRoleAndValue) {
  ASSERT_TRUE(probe->reset("draft"));
  struct Case {
    Json params;
    Json expected;
  } cases[] = {
      {{{"text", "WRAP"}}, {{"status", "ok"}, {"found", true}, {"role", "AXCheckBox"}}},
      {{{"text", "press me"}, {"role", "AXButton"}}, {{"status", "ok"}, {"found", true}, {"role", "AXButton"}}},
      {{{"text", "press me"}, {"role", "AXCheckBox"}}, {{"status", "ok"}, {"found", false}, {"truncated", false}}},
      {{{"text", "draft"}}, {{"status", "ok"}, {"found", false}, {"truncated", false}}},
      {{{"text", "draft"}, {"mode", "text"}}, {{"status", "ok"}, {"found", true}, {"role", "AXTextField"}}},
      {{{"text", "line 120"}}, {{"status", "ok"}, {"found", true}, {"role", "AXStaticText"}}},
      {{{"text", "no such control"}}, {{"status", "ok"}, {"found", false}, {"truncated", false}}},
      {{{"text", " \u2026 "}}, {{"status", "unavailable"}, {"found", false}, {"reason", "bad_params"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    EXPECT_EQ(companion->call("ax-find", c.params), c.expected);
  }
}

TEST_F(LiveAccessibility, PressingAButtonAndACheckBoxReachesTheApplication) {
  size_t from = probe->reports().size();
  ASSERT_EQ(companion->call("ax-press", {{"ref", refOf("AXButton", "Press me")}}),
            Json({{"ok", true}, {"role", "AXButton"}}));
  EXPECT_TRUE(awaitReport("clicked", from, [](const Json&) { return true; })) << "the probe saw no click";

  for (bool active : {true, false}) {
    SCOPED_TRACE(active ? "checking" : "unchecking");
    from = probe->reports().size();
    ASSERT_EQ(companion->call("ax-press", {{"ref", refOf("AXCheckBox", "Wrap lines")}}),
              Json({{"ok", true}, {"role", "AXCheckBox"}}));
    EXPECT_TRUE(awaitReport("toggled", from, [&](const Json& r) { return r.value("active", !active) == active; }));
    Json snapshot = tree();
    const Json* check = findElement(snapshot, "AXCheckBox", "Wrap lines");
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->value("value", ""), active ? "1" : "0");
  }
  EXPECT_EQ(std::count_if(probe->reports().begin(), probe->reports().end(),
                          [](const Json& r) { return r.value("event", "") == "clicked"; }),
            1);
}

TEST_F(LiveAccessibility, SettingValuesReachesTheEntryAndTheScale) {
  ASSERT_TRUE(probe->reset("draft"));
  for (const std::string text : {"Quarterly report", "d\u00e9j\u00e0 vu \u65e5\u672c\u8a9e \U0001F600", ""}) {
    SCOPED_TRACE(text);
    size_t from = probe->reports().size();
    ASSERT_EQ(companion->call("ax-set-value", {{"ref", refOf("AXTextField", "")}, {"text", text}}),
              Json({{"ok", true}, {"role", "AXTextField"}}));
    EXPECT_TRUE(awaitReport("text", from, [&](const Json& r) { return r.value("text", "") == text; }))
        << "the entry never held the text";
  }

  struct Case {
    std::string text;
    double held;  // what the scale holds afterwards
    Json expected;
  } cases[] = {
      {"42", 42, {{"ok", true}, {"role", "AXSlider"}}},
      // The scale keeps to 0..100: the read-back tells the host.
      {"250", 100, {{"ok", false}, {"code", "not-applied"}, {"role", "AXSlider"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    size_t from = probe->reports().size();
    ASSERT_EQ(companion->call("ax-set-value", {{"ref", refOf("AXSlider", "")}, {"text", c.text}}), c.expected);
    EXPECT_TRUE(awaitReport("value", from, [&](const Json& r) { return r.value("value", -1.0) == c.held; }))
        << "the scale never held " << c.held;
  }
}

TEST_F(LiveAccessibility, FocusedControlAndTheControlUnderAPoint) {
  ASSERT_TRUE(probe->reset());
  const Rect check = probe->widgets().at("check");
  const double cx = check.x + check.w / 2.0, cy = check.y + check.h / 2.0;
  Json result = companion->call("ax-focused", {{"x", cx}, {"y", cy}});
  EXPECT_EQ(result, Json({{"status", "ok"},
                          {"pid", probe->pid()},
                          {"focused", {{"role", "AXTextField"}}},
                          {"at", {{"role", "AXCheckBox"}, {"title", "Wrap lines"}, {"sameApp", true}}}}));

  // A real click moves the keyboard focus to the check button.
  size_t from = probe->reports().size();
  EXPECT_EQ(companion->call("click", {{"x", cx}, {"y", cy}}), Json({{"ok", true}}));
  ASSERT_TRUE(awaitReport("toggled", from, [](const Json&) { return true; }));
  result = companion->call("ax-focused");
  EXPECT_EQ(result, Json({{"status", "ok"},
                          {"pid", probe->pid()},
                          {"focused", {{"role", "AXCheckBox"}, {"title", "Wrap lines"}}}}));
}

TEST_F(LiveAccessibility, ReferencesGoStaleWhenTheirControlGoesAndOthersStayGood) {
  Json snapshot = tree();
  const Json *vanishing = findElement(snapshot, "AXButton", "Vanishing"),
             *unavailable = findElement(snapshot, "AXButton", "Unavailable"),
             *button = findElement(snapshot, "AXButton", "Press me");
  ASSERT_TRUE(vanishing && unavailable && button) << snapshot.dump();

  size_t from = probe->reports().size();
  ASSERT_TRUE(probe->send({{"cmd", "remove"}}));
  ASSERT_TRUE(awaitReport("removed", from, [](const Json&) { return true; }));
  const Json stale = {{"ok", false}, {"code", "stale-ref"}};
  // Where "Vanishing" was, "Unavailable" now sits; where that was, nothing.
  EXPECT_EQ(companion->call("ax-press", {{"ref", (*vanishing)["ref"]}}), stale);
  EXPECT_EQ(companion->call("ax-press", {{"ref", (*unavailable)["ref"]}}), stale);

  // A reference naming another application than the one in front.
  std::string ref = (*button)["ref"];
  std::string otherApp = "ax1:" + std::to_string(companion->pid()) + ref.substr(ref.find(':', 4));
  EXPECT_EQ(companion->call("ax-press", {{"ref", otherApp}}), Json({{"ok", false}, {"code", "stale-app"}}));

  from = probe->reports().size();
  ASSERT_EQ(companion->call("ax-press", {{"ref", ref}}), Json({{"ok", true}, {"role", "AXButton"}}));
  EXPECT_TRUE(awaitReport("clicked", from, [](const Json&) { return true; }));
  snapshot = tree();
  EXPECT_EQ(findElement(snapshot, "AXButton", "Vanishing"), nullptr) << snapshot.dump();
  EXPECT_NE(findElement(snapshot, "AXButton", "Unavailable"), nullptr) << snapshot.dump();
}

// Sends SIGCONT to a process when it goes out of scope.
struct Continuer {
  pid_t pid;
  ~Continuer() { ::kill(pid, SIGCONT); }
};

TEST_F(LiveAccessibility, AStoppedApplicationDoesNotHoldTheCompanion) {
  // A budget for a reply, not a measure of speed: the inspections give up
  // on an application that does not answer well before this.
  const auto budget = std::chrono::seconds(5);
  ASSERT_NE(findElement(tree(), "AXCheckBox", "Wrap lines"), nullptr);
  {
    ASSERT_EQ(::kill(probe->pid(), SIGSTOP), 0);
    Continuer continuer{probe->pid()};
    for (const auto& [method, params] : std::vector<std::pair<std::string, Json>>{
             {"ax-tree", Json::object()}, {"ax-find", {{"text", "wrap"}}}, {"ax-focused", Json::object()}}) {
      SCOPED_TRACE(method);
      auto start = Clock::now();
      Json reply = companion->request(method, params);
      EXPECT_LT(Clock::now() - start, budget) << reply.dump();
      EXPECT_EQ(reply.value("ok", false), true) << reply.dump();
      // Whatever it found, an answer of the method's own kind.
      std::string status = reply.value("result", Json::object()).value("status", "");
      EXPECT_TRUE(status == "ok" || status == "unavailable") << reply.dump();
    }
  }
  Json snapshot = tree();
  EXPECT_NE(findElement(snapshot, "AXCheckBox", "Wrap lines"), nullptr) << snapshot.dump();
  EXPECT_EQ(companion->call("ax-find", {{"text", "wrap"}}),
            Json({{"status", "ok"}, {"found", true}, {"role", "AXCheckBox"}}));
}

// Polls the X server until the window's frame satisfies the predicate.
Rect awaitFrame(XObserver& x, uint32_t window, const std::function<bool(const Rect&)>& done) {
  auto deadline = deadlineIn();
  Rect frame = x.facts(window).frame;
  while (!done(frame) && Clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(50));
    frame = x.facts(window).frame;
  }
  return frame;
}

TEST_F(LiveAccessibility, WindowOpsMoveResizeAndFocusTheWindowTheServerShows) {
  Json list = companion->call("windows-list");
  const Json* listed = nullptr;
  ASSERT_TRUE(list.contains("windows") && list["windows"].is_array()) << list.dump();
  for (const Json& w : list["windows"])
    if (w.value("windowId", int64_t{0}) == probe->window()) listed = &w;
  ASSERT_NE(listed, nullptr) << list.dump();
  ASSERT_EQ(listed->value("pid", int64_t{0}), probe->pid());
  const Json target = {{"pid", probe->pid()}, {"windowId", probe->window()}};
  auto op = [&](Json params) {
    params.update(target);
    return companion->call("window-op", params);
  };

  Json moved = op({{"op", "move"}, {"x", 200}, {"y", 150}});
  ASSERT_EQ(moved.value("ok", false), true) << moved.dump();
  Rect frame = awaitFrame(observer(), probe->window(), [](const Rect& f) { return f.x == 200 && f.y == 150; });
  EXPECT_EQ(frame.x, 200);
  EXPECT_EQ(frame.y, 150);
  EXPECT_EQ(moved["frame"], Json({{"x", frame.x}, {"y", frame.y}, {"w", frame.w}, {"h", frame.h}}));

  Json resized = op({{"op", "resize"}, {"width", 720}, {"height", 610}});
  ASSERT_EQ(resized.value("ok", false), true) << resized.dump();
  frame = awaitFrame(observer(), probe->window(), [](const Rect& f) { return f.w == 720 && f.h == 610; });
  EXPECT_EQ(frame, (Rect{200, 150, 720, 610})) << describe(frame);
  EXPECT_EQ(resized["frame"], Json({{"x", frame.x}, {"y", frame.y}, {"w", frame.w}, {"h", frame.h}}));

  auto other = startProbe("Probe in front", "org.example.AxOther");
  ASSERT_TRUE(other->ready());
  Json focused = op({{"op", "focus"}});
  ASSERT_EQ(focused.value("ok", false), true) << focused.dump();
  EXPECT_EQ(focused.value("frontmost", false), true) << focused.dump();
  EXPECT_TRUE(observer().awaitActive(probe->window()));
  std::vector<uint32_t> stacking = observer().stacking();
  ASSERT_FALSE(stacking.empty());
  EXPECT_EQ(stacking.back(), probe->window()) << "the window is not on top";

  // Another application's window is not one of the probe's.
  Json wrong = companion->call("window-op", {{"pid", probe->pid()}, {"windowId", other->window()}, {"op", "focus"}});
  EXPECT_EQ(wrong.value("ok", true), false) << wrong.dump();
  EXPECT_EQ(wrong.value("code", ""), "window-not-found") << wrong.dump();
  other->end();
}

// Applications the project does not write, started by the test.
// Tests on one application of their own, started with a trusted companion.
class LiveAccessibilityApps : public LiveTest {
 protected:
  // The application, mapped and in front, then the companion.
  void start(const std::vector<std::string>& argv) {
    app = std::make_unique<DesktopApp>(desktop().env(), argv, observer());
    ASSERT_TRUE(app->ready()) << argv[0] << " mapped no window";
    ASSERT_TRUE(observer().awaitActive(app->window()));
    companion = startCompanion();
    grantAccessibility(*companion);
  }

  std::unique_ptr<DesktopApp> app;  // before the companion, which ends first
  std::unique_ptr<CompanionSession> companion;
};

TEST_F(LiveAccessibilityApps, TreeOfTheWidgetFactoryHoldsManyKindsOfControlsInsideItsWindow) {
  ASSERT_NO_FATAL_FAILURE(start({"gtk3-widget-factory"}));
  DesktopApp& factory = *app;

  Json snapshot = companion->call("ax-tree");
  ASSERT_EQ(snapshot.value("status", ""), "ok") << snapshot.dump();
  EXPECT_EQ(snapshot["app"].value("pid", int64_t{-1}), factory.pid());
  const Json& elements = snapshot["elements"];
  EXPECT_GE(elements.size(), 50u) << elements.dump();
  const Rect window = observer().facts(factory.window()).frame;
  std::set<std::string> roles, refs;
  for (const Json& e : elements) {
    roles.insert(e.value("role", ""));
    refs.insert(e.value("ref", ""));
    EXPECT_TRUE(inside(frameOf(e), window)) << e.dump() << " outside the window " << describe(window);
  }
  EXPECT_EQ(refs.size(), elements.size()) << "references must differ";
  for (const char* role : {"AXCheckBox", "AXSlider", "AXTextField", "AXButton", "AXRadioButton", "AXTab"})
    EXPECT_TRUE(roles.count(role)) << role << " missing from " << elements.dump();
  expectCleanExit(*companion);
  factory.end();
}


TEST_F(LiveAccessibilityApps, APressThatClosesItsOwnWindowLeavesTheCompanionWorking) {
  ASSERT_NO_FATAL_FAILURE(start({"zenity", "--info", "--text", "Done"}));
  DesktopApp& info = *app;

  Json snapshot = companion->call("ax-tree");
  const Json* ok = findElement(snapshot, "AXButton", "OK");
  ASSERT_NE(ok, nullptr) << snapshot.dump();
  const std::string ref = ok->value("ref", "");
  EXPECT_EQ(companion->call("ax-press", {{"ref", ref}}), Json({{"ok", true}, {"role", "AXButton"}}));
  // The application is the oracle: the press ended it, as OK does.
  EXPECT_EQ(info.process().waitExit(deadlineIn()), 0);
  // Its element has gone with it; the next requests still answer.
  Json again = companion->call("ax-press", {{"ref", ref}});
  EXPECT_EQ(again.value("ok", true), false) << again.dump();
  EXPECT_TRUE(companion->call("ax-tree").contains("status"));
  expectCleanExit(*companion);
}

// CPU time the process's main thread has used, in nanoseconds
// (/proc/PID/schedstat): an application answers accessibility calls on it.
std::optional<int64_t> mainThreadNanos(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  int64_t nanos = 0;
  if (!(in >> nanos)) return std::nullopt;
  return nanos;
}

// Where a walk stood when its application was stopped or killed, told by
// its answer alone: no control reported yet, some of them, or all.
enum class WalkCut { Before, Middle, After };

// What ax-tree answered while the application was signalled.
struct SignalledWalk {
  Json result;
  double seconds = 0;
  WalkCut cut = WalkCut::Before;
};

// Runs one ax-tree and sends the signal to the application once it has
// spent `aim` nanoseconds answering (unless the walk ends first). The
// answer must be a whole snapshot of `whole` controls, or a part of it
// when the application stopped answering midway, or a refusal (an
// application stopped before its window was found).
SignalledWalk walkSignalledAt(CompanionSession& companion, pid_t pid, int signal, int64_t aim, size_t whole) {
  std::atomic<bool> walkDone{false};
  std::optional<int64_t> base = mainThreadNanos(pid);
  std::thread signaller([&] {
    while (!walkDone && base) {
      std::optional<int64_t> used = mainThreadNanos(pid);
      if (used && *used - *base >= aim) {
        kill(pid, signal);
        return;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));  // the next look
    }
  });
  SignalledWalk walk;
  auto start = Clock::now();
  walk.result = companion.call("ax-tree");
  walk.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  walkDone = true;
  signaller.join();
  const std::string status = walk.result.value("status", "");
  const Json elements = walk.result.value("elements", Json::array());
  if (status == "ok" && !elements.empty()) walk.cut = elements.size() >= whole ? WalkCut::After : WalkCut::Middle;
  EXPECT_TRUE(status == "ok" || (status == "unavailable" && walk.result.value("reason", "") != "permission_denied"))
      << walk.result.dump();
  EXPECT_LE(elements.size(), whole) << walk.result.dump();
  return walk;
}

// Aims the next signal between the application's work before the walk's
// first control and after its last one, until a walk is cut in the middle.
struct WalkAim {
  int64_t before = 0, after;  // nanoseconds of the application's work
  int64_t next() const { return before + (after - before) / 2; }
  void learn(WalkCut cut, int64_t aimed) {
    if (cut == WalkCut::Before) before = aimed;
    if (cut == WalkCut::After) after = aimed;
  }
};

// A whole walk of the application in front: its controls and the
// application's work for it.
struct WholeWalk {
  size_t controls = 0;
  int64_t work = 0;
};

WholeWalk measureWholeWalk(CompanionSession& companion, pid_t pid) {
  WholeWalk whole;
  std::optional<int64_t> base = mainThreadNanos(pid);
  Json tree = companion.call("ax-tree");
  std::optional<int64_t> used = mainThreadNanos(pid);
  EXPECT_EQ(tree.value("status", ""), "ok") << tree.dump();
  whole.controls = tree.value("elements", Json::array()).size();
  if (base && used) whole.work = *used - *base;
  return whole;
}

TEST_F(LiveAccessibilityApps, AnApplicationThatQuitsDuringAWalkLeavesTheCompanionWorking) {
  ASSERT_NO_FATAL_FAILURE(start({"gtk3-widget-factory"}));
  // The application is killed while a walk is under way, a new one each
  // time, until a walk is provably cut in the middle (part of its
  // controls): wherever a walk is when it goes, the answer is whole and the
  // next requests answer.
  std::optional<WalkAim> aim;
  bool cutInTheMiddle = false;
  for (auto deadline = deadlineIn(4 * kPatience); !cutInTheMiddle && Clock::now() < deadline;) {
    if (!app) {
      app = std::make_unique<DesktopApp>(desktop().env(), std::vector<std::string>{"gtk3-widget-factory"}, observer());
      ASSERT_TRUE(app->ready());
      ASSERT_TRUE(observer().awaitActive(app->window()));
    }
    const pid_t pid = app->pid();
    WholeWalk whole = measureWholeWalk(*companion, pid);
    ASSERT_GT(whole.controls, 1u);
    if (!aim) aim = WalkAim{0, whole.work};
    int64_t aimed = aim->next();
    SignalledWalk walk = walkSignalledAt(*companion, pid, SIGKILL, aimed, whole.controls);
    app->end();
    app.reset();
    SCOPED_TRACE(walk.result.dump());
    cutInTheMiddle = walk.cut == WalkCut::Middle;
    aim->learn(walk.cut, aimed);
    // Answered, with the application gone from it (or no application in front).
    Json front = companion->request("frontmost-app");
    ASSERT_TRUE(front.is_object());
    EXPECT_NE(front.value("result", Json::object()).value("pid", int64_t{0}), pid) << front.dump();
    EXPECT_TRUE(companion->call("ax-find", {{"text", "check"}}).contains("status"));
  }
  EXPECT_TRUE(cutInTheMiddle) << "no walk was cut in the middle by the application's end";
  expectCleanExit(*companion);
}

TEST_F(LiveAccessibilityApps, AnApplicationStoppedInTheMiddleOfAWalkHoldsItForOneTimeoutAtMost) {
  ASSERT_NO_FATAL_FAILURE(start({"gtk3-widget-factory"}));
  DesktopApp& factory = *app;
  WholeWalk whole = measureWholeWalk(*companion, factory.pid());
  ASSERT_GT(whole.controls, 1u);

  // The application stops at another point of each walk until one is cut
  // in the middle (some controls reported, not all): questions are then in
  // flight, and each gives up after the 0.4 s the walk allows per call,
  // together. The bound below is many times that and far below what
  // waiting out every question in flight would take.
  WalkAim aim{0, whole.work};
  bool cutInTheMiddle = false;
  for (auto deadline = deadlineIn(2 * kPatience); !cutInTheMiddle && Clock::now() < deadline;) {
    int64_t aimed = aim.next();
    SignalledWalk walk = walkSignalledAt(*companion, factory.pid(), SIGSTOP, aimed, whole.controls);
    kill(factory.pid(), SIGCONT);
    SCOPED_TRACE("stopped after " + std::to_string(aimed / 1000) + " us of its work: " + walk.result.dump());
    EXPECT_LT(walk.seconds, 3.0);
    cutInTheMiddle = walk.cut == WalkCut::Middle;
    aim.learn(walk.cut, aimed);
    // The next walk, with the application going again, is whole.
    Json again = companion->call("ax-tree");
    EXPECT_EQ(again.value("status", ""), "ok");
    EXPECT_EQ(again.value("elements", Json::array()).size(), whole.controls);
  }
  EXPECT_TRUE(cutInTheMiddle) << "no walk was cut in the middle by the application's stop";
  expectCleanExit(*companion);
  factory.end();
}

}  // namespace
}  // namespace tarnwick::live
