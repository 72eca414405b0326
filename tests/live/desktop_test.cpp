// Windows, applications and focus through the built tarnwick-companion on a
// private desktop, checked against what the X server and the window manager
// say (xprop, xwininfo); and the companion outliving its display.

#include <algorithm>
#include <thread>

#include "tests/live/harness/live_process.h"
#include "tests/live/harness/live_test.h"

namespace tarnwick::live {
namespace {

// Returns a pointer into the list it is given, so the list must outlive the result. A null result
// means the id is absent.
const Json* findWindow(const Json& windows, uint32_t id) {
  // An entry without a windowId reads as -1. The comparison is made in 64 bits, where -1 equals no
  // unsigned 32-bit id, so such an entry never matches.
  for (const Json& w : windows)
    if (w.value("windowId", int64_t{-1}) == id) return &w;
  return nullptr;
}

// As with findWindow, the result points into the list passed in, and null means that no entry has
// this pid.
const Json* findApplication(const Json& apps, pid_t pid) {
  for (const Json& a : apps)
    if (a.value("pid", int64_t{-1}) == pid) return &a;
  return nullptr;
}

// The window ids of a list, in its order, keeping those in `keep` only.
std::vector<uint32_t> idsAmong(const Json& windows, const std::vector<uint32_t>& keep) {
  // The order comes from the list and not from keep, so comparing the result with a front-first
  // vector checks stacking as well as presence. With windows 7, 9, 5 and keep 5, 7 the result is
  // 7, 5. A missing window shortens the result and one listed twice lengthens it.
  std::vector<uint32_t> ids;
  for (const Json& w : windows) {
    auto id = w.value("windowId", uint32_t{0});
    if (std::find(keep.begin(), keep.end(), id) != keep.end()) ids.push_back(id);
  }
  return ids;
}

// Two probe applications (B started last, so in front) and one companion.
class LiveWindows : public LiveTest {
 protected:
  void SetUp() override {
    LiveTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be tested
    // here before a probe is started.
    if (HasFatalFailure()) return;
    probeA = startProbe("Probe window A", "org.example.ProbeA");
    probeB = startProbe("Probe window B", "org.example.ProbeB");
    // Both windows must be up before the companion starts, and before any test relies on B being
    // in front.
    ASSERT_TRUE(probeA->ready() && probeB->ready());
    companion = startCompanion();
  }
  void TearDown() override {
    // TearDown runs even when SetUp failed, and then there may be no companion to end.
    if (!companion) return;
    expectCleanExit(*companion);
  }

  std::unique_ptr<Probe> probeA, probeB;
  std::unique_ptr<CompanionSession> companion;
};

TEST_F(LiveWindows, WindowListsAgreeWithTheServersStackingPidsTitlesAndFrames) {
  // The observer gives the stacking order bottom first. Reversed, it has the front window first,
  // which is the order both companion lists are held to.
  std::vector<uint32_t> frontFirst = observer().stacking();
  std::reverse(frontFirst.begin(), frontFirst.end());
  // The size is asserted before the first element is read. With just the two probes present, their
  // order is the whole stacking order.
  ASSERT_EQ(frontFirst.size(), 2u) << "the desktop should hold the two probes only";
  ASSERT_EQ(frontFirst[0], probeB->window());

  // The same windows are asked for in two forms: a bare array, and an object that holds the array
  // beside a truncated flag.
  Json raw = companion->call("list-windows");
  Json compact = companion->call("windows-list");
  ASSERT_TRUE(raw.is_array()) << raw.dump();
  ASSERT_TRUE(compact.is_object() && compact["windows"].is_array()) << compact.dump();
  EXPECT_EQ(idsAmong(raw, frontFirst), frontFirst);
  EXPECT_EQ(idsAmong(compact["windows"], frontFirst), frontFirst);
  EXPECT_EQ(compact["truncated"], false);

  for (const Probe* probe : {probeA.get(), probeB.get()}) {
    SCOPED_TRACE(probe->title());
    // The expected values come from the X server, and the first three checks tie them to what the
    // probe says of itself. A wrong window or a stale property then shows before the companion is
    // judged.
    WindowFacts x = observer().facts(probe->window());
    EXPECT_EQ(x.pid, probe->pid());
    EXPECT_EQ(x.title, probe->title());
    EXPECT_EQ(x.wmClass, probe->appName());
    const Json* r = findWindow(raw, probe->window());
    ASSERT_NE(r, nullptr) << raw.dump();
    EXPECT_EQ((*r)["ownerPid"], probe->pid());
    EXPECT_EQ((*r)["ownerName"], x.wmClass);
    EXPECT_EQ((*r)["title"], x.title);
    EXPECT_EQ((*r)["layer"], 0);
    EXPECT_EQ((*r)["bounds"], Json({{"x", x.frame.x}, {"y", x.frame.y}, {"w", x.frame.w}, {"h", x.frame.h}}));

    const Json* c = findWindow(compact["windows"], probe->window());
    ASSERT_NE(c, nullptr) << compact.dump();
    // The compact entry is compared as a whole, so an extra or missing field fails too, while the
    // raw entry above is checked field by field. Just B, the front window, may have frontmost
    // true.
    Json expected = {{"windowId", probe->window()}, {"pid", probe->pid()}, {"bundleId", x.appId},
                     {"appName", probe->appName()}, {"title", x.title}, {"frontmost", probe == probeB.get()},
                     {"x", x.frame.x}, {"y", x.frame.y}, {"w", x.frame.w}, {"h", x.frame.h}};
    EXPECT_EQ(*c, expected);
  }
}

TEST_F(LiveWindows, ChangesMadeByOthersAfterAListShowInTheNextList) {
  // The first lists; what they read is remembered until the server says
  // a window changed.
  ASSERT_NE(findWindow(companion->call("list-windows"), probeA->window()), nullptr);
  const std::string id = std::to_string(probeA->window());
  // Compares a fresh list with what the server reports at that moment, not with the numbers asked
  // for, since the window manager has the last word on a frame. A failed assertion in here leaves
  // the lambda alone, and the test goes on with the next step.
  auto expectListed = [&](const char* step) {
    SCOPED_TRACE(step);
    WindowFacts x = observer().facts(probeA->window());
    Json raw = companion->call("list-windows");
    const Json* r = findWindow(raw, probeA->window());
    ASSERT_NE(r, nullptr) << raw.dump();
    EXPECT_EQ((*r)["title"], x.title);
    EXPECT_EQ((*r)["bounds"], Json({{"x", x.frame.x}, {"y", x.frame.y}, {"w", x.frame.w}, {"h", x.frame.h}}));
  };

  ASSERT_TRUE(runTool({"xprop", "-id", id, "-f", "_NET_WM_NAME", "8u", "-set", "_NET_WM_NAME", "Renamed by another client"},
                      desktop().env()));
  expectListed("renamed");
  // The lambda shows only that companion and server agree. This pins the title to the new text, so
  // a rename that had no effect cannot pass.
  ASSERT_EQ(observer().facts(probeA->window()).title, "Renamed by another client");

  // With --sync the tool returns after the window has moved, so the facts read next are those of
  // the new place.
  ASSERT_TRUE(runTool({"xdotool", "windowmove", "--sync", id, "140", "120"}, desktop().env()));
  expectListed("moved");
  ASSERT_TRUE(runTool({"xdotool", "windowsize", "--sync", id, "420", "260"}, desktop().env()));
  expectListed("resized");

  // xdotool's --sync does not wait for an iconify: the window manager may
  // not have acted yet when it returns.
  ASSERT_TRUE(runTool({"xdotool", "windowminimize", id}, desktop().env()));
  ASSERT_TRUE(observer().awaitIconified(probeA->window()));
  Json shown = companion->call("list-windows");
  EXPECT_EQ(findWindow(shown, probeA->window()), nullptr) << "an iconified window is not on screen: " << shown.dump();
  // The other probe must still be listed, or an empty list would satisfy the check before.
  EXPECT_NE(findWindow(shown, probeB->window()), nullptr) << shown.dump();

  // Withdrawn and shown again under the same id, with a new title between.
  const std::string idB = std::to_string(probeB->window());
  ASSERT_TRUE(runTool({"xdotool", "windowunmap", idB}, desktop().env()));
  // The list is asked for only once the window manager has let go of the window, since unmapping
  // reaches it asynchronously.
  ASSERT_TRUE(observer().awaitManaged(probeB->window(), false));
  shown = companion->call("list-windows");
  EXPECT_EQ(findWindow(shown, probeB->window()), nullptr) << "a withdrawn window is not listed: " << shown.dump();
  // The title changes while the window is withdrawn, so an answer remembered from before under the
  // same id would be caught by the last check.
  ASSERT_TRUE(runTool({"xprop", "-id", idB, "-f", "_NET_WM_NAME", "8u", "-set", "_NET_WM_NAME", "Back again"},
                      desktop().env()));
  ASSERT_TRUE(runTool({"xdotool", "windowmap", idB}, desktop().env()));
  ASSERT_TRUE(observer().awaitViewable(probeB->window()));
  // Being viewable and being managed again are separate conditions, and both must hold before the
  // window can be expected in the list.
  ASSERT_TRUE(observer().awaitManaged(probeB->window(), true));
  shown = companion->call("list-windows");
  const Json* back = findWindow(shown, probeB->window());
  ASSERT_NE(back, nullptr) << shown.dump();
  EXPECT_EQ((*back)["title"], "Back again");
}

TEST_F(LiveWindows, FocusByPidBundleIdOrWindowMakesEachApplicationFrontmost) {
  // The order matters: B is in front at the start and the targets alternate A, B, A, B, A, B. Each
  // request therefore has to change the front application, and one that did nothing would leave
  // the wrong window active.
  struct Case {
    std::string how;
    Probe* target;
  } cases[] = {{"pid", probeA.get()},      {"pid", probeB.get()},    {"bundleId", probeA.get()},
               {"bundleId", probeB.get()}, {"window", probeA.get()}, {"window", probeB.get()}};
  for (const Case& c : cases) {
    Probe* other = c.target == probeA.get() ? probeB.get() : probeA.get();
    SCOPED_TRACE(c.how + " of " + c.target->title());
    if (c.how == "window") {
      Json reply = companion->call("focus-window", {{"windowId", c.target->window()}});
      EXPECT_EQ(reply["supported"], true) << reply.dump();
      EXPECT_EQ(reply["activated"], true) << reply.dump();
      EXPECT_EQ(reply["ownerPid"], c.target->pid()) << reply.dump();
    } else {
      Json params = c.how == "pid" ? Json{{"pid", c.target->pid()}} : Json{{"bundleId", c.target->appId()}};
      EXPECT_EQ(companion->call("focus-app", params), Json({{"ok", true}}));
    }
    // The server must confirm the change before the companion is asked, so the answers below are
    // compared with a settled state.
    ASSERT_TRUE(observer().awaitActive(c.target->window()))
        << "_NET_ACTIVE_WINDOW is " << observer().activeWindow().value_or(0);

    Json front = companion->call("frontmost-app");
    EXPECT_EQ(front, Json({{"pid", c.target->pid()}, {"bundleId", c.target->appId()}, {"name", c.target->appName()}}));
    Json apps = companion->call("list-applications");
    // Both applications are looked up, because the one that lost the focus must now be inactive as
    // well as the target active.
    for (const Probe* p : {c.target, other}) {
      const Json* app = findApplication(apps, p->pid());
      ASSERT_NE(app, nullptr) << p->title() << " missing from " << apps.dump();
      EXPECT_EQ(*app, Json({{"pid", p->pid()}, {"name", p->appName()}, {"bundleId", p->appId()},
                            {"active", p == c.target}, {"hidden", false}, {"terminated", false}}));
    }
  }
}

TEST_F(LiveWindows, TargetsThatAreGoneOrNeverWereGetClearAnswers) {
  auto gone = startProbe("Probe window gone", "org.example.ProbeGone");
  ASSERT_TRUE(gone->ready());
  // The id and pid are noted while the probe still runs, as they are needed after it has ended.
  uint32_t goneWindow = gone->window();
  pid_t gonePid = gone->pid();
  gone->end();
  observer().awaitManaged(goneWindow, false);
  const Json notFound = {{"supported", false}, {"reason", "window not found"}};
  // A window that has closed, an id that no window has and zero must all give the same answer, not
  // an error of another shape.
  for (int64_t id : {int64_t{goneWindow}, int64_t{0x7fffffff}, int64_t{0}}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(companion->call("focus-window", {{"windowId", id}}), notFound);
  }
  EXPECT_EQ(companion->call("focus-app", {{"pid", gonePid}}), Json({{"ok", false}}));
  EXPECT_EQ(companion->call("focus-app", {{"bundleId", "org.example.ProbeGone"}}), Json({{"ok", false}}));
  EXPECT_EQ(companion->call("focus-app", {{"bundleId", "org.example.NeverRan"}}), Json({{"ok", false}}));
  // Nothing of the window that went is listed any more.
  EXPECT_EQ(findWindow(companion->call("list-windows"), goneWindow), nullptr);
  EXPECT_EQ(findApplication(companion->call("list-applications"), gonePid), nullptr);
}

// The requests a host may send at any time, answered after the display is
// lost exactly as the headless companion answers them.
const std::vector<std::pair<std::string, Json>> kEveryDayRequests = {
    {"list-windows", Json::object()},
    {"windows-list", Json::object()},
    {"list-applications", Json::object()},
    {"frontmost-app", Json::object()},
    {"focus-app", {{"bundleId", "org.example.ProbeLost"}}},
    {"focus-window", {{"windowId", 4194307}}},
    {"click", {{"x", 100}, {"y", 100}, {"clickCount", 2}}},
    {"type-text", {{"text", "abc \u00e9"}}},
    {"press-key", {{"keyCode", 0}, {"modifiers", {"cmd"}}}},
    {"scroll", {{"x", 100}, {"y", 100}, {"deltaY", -120}}},
    {"drag", {{"fromX", 10}, {"fromY", 10}, {"toX", 200}, {"toY", 10}, {"durationMs", 150}}},
    {"info", Json::object()},
};

// Has no probes or companion from a fixture, since the test needs them on a display it can
// destroy.
class LiveDisplayLoss : public LiveTest {};

TEST_F(LiveDisplayLoss, TheCompanionAnswersAsForAnEmptyDesktopUntilEndOfInput) {
  // A desktop of this test's own, so that the shared one survives.
  LiveDesktop doomed;
  std::string reason;
  ASSERT_TRUE(doomed.start(reason)) << "the second desktop did not start: " << reason;
  Probe probe(doomed.env(), "Probe window lost", "org.example.ProbeLost");
  ASSERT_TRUE(probe.ready());
  CompanionSession lost(doomed.env());
  // Proves that this companion was working with the display before the loss. Without it, one that
  // had started headless would match the reference below trivially.
  ASSERT_NE(findWindow(lost.call("list-windows"), probe.window()), nullptr) << "the companion does not serve X";

  ASSERT_TRUE(doomed.killXServer());
  probe.end();
  // The reference is a second companion started with neither display variable set, so the expected
  // answers are not written out here.
  CompanionSession headless(currentEnvironment({}, {"DISPLAY", "WAYLAND_DISPLAY"}));
  for (const auto& [method, params] : kEveryDayRequests) {
    SCOPED_TRACE(method);
    Json expected = headless.request(method, params);
    Json got = lost.request(method, params);
    // The ids belong to each session's own count of requests, and the lost companion has already
    // answered one more, so they are left out of the comparison.
    expected.erase("id");
    got.erase("id");
    EXPECT_EQ(got, expected);
  }
  std::optional<int> status = lost.finish();
  // WEXITSTATUS has meaning only after WIFEXITED holds, so death by a signal fails here too.
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << lost.diagnostics();
  // Shows that the companion ended because its input closed, not because the display went away.
  EXPECT_NE(lost.diagnostics().find("stdin closed"), std::string::npos) << lost.diagnostics();
  headless.finish();
  doomed.stop();
}

}  // namespace
}  // namespace tarnwick::live
