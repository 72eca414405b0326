// Windows, applications, focus, window operations and accessibility through
// the built tarnwick-companion on a headless sway, read back from sway's own
// tree over IPC and from the probe application's reports.

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <thread>

#include "tests/live/harness/control_probe.h"
#include "tests/live/harness/live_test.h"

namespace tarnwick::live {
namespace {

// Rounds each value to the nearest whole number, so a frame sent as 199.6 reads as 200 and can be
// compared exactly with sway's integer rectangles. A missing key becomes -1000000000 rather than
// 0, which keeps an incomplete frame from matching a window that really sits at the origin.
Rect rectOf(const Json& r, const char* x, const char* y, const char* w, const char* h) {
  auto at = [&](const char* key) { return static_cast<int64_t>(std::llround(r.value(key, -1e9))); };
  return {at(x), at(y), at(w), at(h)};
}

// sway's frame of a view: the container with the title bar sway draws.
Rect swayFrame(const SwayWindow& w) { return {w.rect.x, w.rect.y - w.decoRect.h, w.rect.w, w.rect.h + w.decoRect.h}; }

std::string describeRect(const Rect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" + std::to_string(r.h);
}

// Gives back a pointer into the list, so the caller must keep that Json alive and unchanged while
// using the result; the tests hold each reply in a named variable for this. An entry without the
// id key reads as -1, the first match wins, and no match gives null.
const Json* entryFor(const Json& list, const char* idKey, int64_t id) {
  for (const Json& w : list)
    if (w.value(idKey, int64_t{-1}) == id) return &w;
  return nullptr;
}

// How long the companion trusts what it read from sway while its
// subscription is quiet (docs/linux.md): sway reports no move or resize.
constexpr milliseconds kTrustedAge{250};

// Asks the companion (ask gives "" when the answer shows the change sway
// has shown since `shown`, else what it shows) until the answer shows it.
// An answer begun more than the trusted age after `shown` that still does
// not is a fault of the companion: it is reported at once.
::testing::AssertionResult showsOnceTrustRunsOut(Clock::time_point shown, const std::function<std::string()>& ask) {
  for (;;) {
    Clock::time_point asked = Clock::now();
    std::string stale = ask();
    if (stale.empty()) return ::testing::AssertionSuccess();
    auto late = std::chrono::duration_cast<milliseconds>(asked - shown);
    if (late > kTrustedAge) {
      return ::testing::AssertionFailure() << "asked " << late.count() << " ms after sway showed the change, the "
                                           << "companion still answered " << stale;
    }
    std::this_thread::sleep_for(milliseconds(20));  // the next look
  }
}

// Two plain windows and a companion. The second probe starts last, and the tests that depend on
// focus wait until it holds the focus before they begin.
class SwayWindows : public SwayLiveTest {
 protected:
  void SetUp() override {
    SwayLiveTest::SetUp();
    // A failed ASSERT in the base SetUp only leaves that function, so without this check the
    // probes would be started on a desktop that did not come up.
    if (HasFatalFailure()) return;
    first = startProbe("First sway window", "org.example.FirstSway");
    second = startProbe("Second sway window", "org.example.SecondSway");
    ASSERT_TRUE(first->ready() && second->ready());
    companion = startCompanion();
    // Window operations go through accessibility, which a host turns on once.
    EXPECT_EQ(companion->call("request-permission", {{"kind", "accessibility"}}),
              Json({{"kind", "accessibility"}, {"state", "granted"}}));
  }
  // GoogleTest runs this even when SetUp stopped early, so each pointer may still be null. The
  // companion finishes first, while the windows it watches still exist.
  void TearDown() override {
    if (companion) expectCleanExit(*companion);
    if (first) first->end();
    if (second) second->end();
  }

  std::unique_ptr<Probe> first, second;
  std::unique_ptr<CompanionSession> companion;
};

TEST_F(SwayWindows, WindowListsAgreeWithSwaysTreeFocusedFirst) {
  // The order of the list depends on focus, so it has to settle before either list is requested.
  ASSERT_TRUE(observer().awaitFocused(second->window()));
  Json raw = companion->call("list-windows");
  Json compact = companion->call("windows-list");
  // Stops here on an empty list, because the next lines index its first entry.
  ASSERT_TRUE(raw.is_array() && !raw.empty()) << raw.dump();
  EXPECT_EQ(raw[0].value("windowId", int64_t{0}), second->window()) << "the focused window comes first";
  EXPECT_EQ(compact["windows"][0].value("windowId", int64_t{0}), second->window());
  EXPECT_EQ(compact["windows"][0].value("frontmost", false), true);
  for (Probe* probe : {first.get(), second.get()}) {
    SCOPED_TRACE(probe->title());
    std::optional<SwayWindow> view = observer().window(probe->window());
    ASSERT_TRUE(view);
    // The ids the companion hands out are sway's own container ids, so the view found through the
    // observer is the key for both lists.
    const Json* listed = entryFor(raw, "windowId", view->id);
    ASSERT_NE(listed, nullptr) << raw.dump();
    EXPECT_EQ(listed->value("ownerPid", 0), probe->pid());
    EXPECT_EQ(listed->value("title", ""), probe->title());
    // The fallback of -1 differs from the expected 0, so an entry without a layer fails instead of
    // passing by default.
    EXPECT_EQ(listed->value("layer", -1), 0);
    // The raw list nests the frame under "bounds", while the compact one keeps x, y, w and h on
    // the entry itself. Both must include the title bar.
    EXPECT_EQ(rectOf((*listed)["bounds"], "x", "y", "w", "h"), swayFrame(*view)) << describeRect(swayFrame(*view));
    const Json* entry = entryFor(compact["windows"], "windowId", view->id);
    ASSERT_NE(entry, nullptr) << compact.dump();
    EXPECT_EQ(entry->value("bundleId", ""), probe->appId());
    EXPECT_EQ(rectOf(*entry, "x", "y", "w", "h"), swayFrame(*view));
  }
}

// Focus goes from second to first, back to second and to first again, so each request has to cause
// a real change; asking for the window already focused would prove nothing.
TEST_F(SwayWindows, FocusByPidBundleIdOrWindowMovesSwaysFocus) {
  ASSERT_TRUE(observer().awaitFocused(second->window()));
  Json byPid = companion->call("focus-app", {{"pid", first->pid()}});
  EXPECT_TRUE(observer().awaitFocused(first->window())) << byPid.dump();
  Json frontmost = companion->call("frontmost-app");
  EXPECT_EQ(frontmost.value("pid", 0), first->pid()) << frontmost.dump();
  Json byBundle = companion->call("focus-app", {{"bundleId", second->appId()}});
  EXPECT_TRUE(observer().awaitFocused(second->window())) << byBundle.dump();
  Json byWindow = companion->call("focus-window", {{"windowId", first->window()}});
  EXPECT_EQ(byWindow.value("activated", false), true) << byWindow.dump();
  EXPECT_TRUE(observer().awaitFocused(first->window())) << byWindow.dump();
  // An id that belongs to no window is answered with a reason, and the whole reply is compared, so
  // an extra field would fail too.
  Json gone = companion->call("focus-window", {{"windowId", 999999}});
  EXPECT_EQ(gone, Json({{"supported", false}, {"reason", "window not found"}}));
}

TEST_F(SwayWindows, WindowOpsMoveAndResizeWhatSwayShows) {
  Json moved = companion->call("window-op", {{"pid", first->pid()}, {"windowId", first->window()}, {"op", "move"},
                                             {"x", 200}, {"y", 150}});
  EXPECT_EQ(moved.value("ok", false), true) << moved.dump();
  // The lambda ignores the list it is given and looks the window up again by id; a missing view
  // counts as not there yet. The target is the outer frame: with a title bar 25 high, y is 150
  // once sway's rect.y is 175.
  EXPECT_TRUE(observer().waitFor([&](const std::vector<SwayWindow>&) {
    std::optional<SwayWindow> w = observer().window(first->window());
    return w && swayFrame(*w).x == 200 && swayFrame(*w).y == 150;
  })) << moved.dump();
  Json resized = companion->call("window-op", {{"pid", first->pid()}, {"windowId", first->window()},
                                               {"op", "resize"}, {"width", 700}, {"height", 500}});
  EXPECT_EQ(resized.value("ok", false), true) << resized.dump();
  EXPECT_TRUE(observer().waitFor([&](const std::vector<SwayWindow>&) {
    std::optional<SwayWindow> w = observer().window(first->window());
    // The x check makes sure that resizing leaves the window where the move put it.
    return w && swayFrame(*w).w == 700 && swayFrame(*w).h == 500 && swayFrame(*w).x == 200;
  })) << resized.dump();
  std::optional<SwayWindow> w = observer().window(first->window());
  ASSERT_TRUE(w);
  // The frame in the companion's reply must be the final one, not the size from before the resize.
  EXPECT_EQ(rectOf(resized["frame"], "x", "y", "w", "h"), swayFrame(*w)) << resized.dump();
}

TEST_F(SwayWindows, ChangesMadeBySomeoneElseShowAtOnceOrAfterAMomentWhenSwayTellsNobody) {
  ASSERT_TRUE(observer().awaitFocused(second->window()));
  EXPECT_EQ(companion->call("list-windows").at(0).value("windowId", int64_t{0}), second->window());
  // Focus changes are reported: the next list shows the new order.
  std::string error;
  ASSERT_TRUE(observer().command("[con_id=" + std::to_string(first->window()) + "] focus", &error)) << error;
  ASSERT_TRUE(observer().awaitFocused(first->window()));
  EXPECT_EQ(companion->call("list-windows").at(0).value("windowId", int64_t{0}), first->window());
  // A move is not reported: it shows once what was read is old enough.
  ASSERT_TRUE(observer().command("[con_id=" + std::to_string(first->window()) + "] move position 321 234", &error))
      << error;
  std::optional<SwayWindow> view;
  ASSERT_TRUE(observer().waitFor([&](const std::vector<SwayWindow>&) {
    view = observer().window(first->window());
    return view && view->rect.x == 321;
  }));
  EXPECT_TRUE(showsOnceTrustRunsOut(Clock::now(), [&]() -> std::string {
    Json after = companion->call("list-windows");
    const Json* listed = entryFor(after, "windowId", first->window());
    if (!listed) return after.dump();
    Rect bounds = rectOf((*listed)["bounds"], "x", "y", "w", "h");
    return bounds == swayFrame(*view) ? "" : describeRect(bounds);
  })) << "sway shows " << describeRect(swayFrame(*view));
}

TEST_F(SwayWindows, WithoutSwaysSocketTheWindowsComeFromForeignToplevelsWithWhatTheyTell) {
  // The protocol other wlroots compositors offer: titles, app ids and the
  // active window, but no process and no frame.
  EnvMap env = desktop().env();
  // Removed from a copy, so only the extra companion lacks the socket; the fixture's own keeps
  // running with it.
  env.erase("SWAYSOCK");
  CompanionSession other(desktop(), env);
  ASSERT_TRUE(observer().awaitFocused(second->window()));
  Json raw = other.call("list-windows");
  ASSERT_TRUE(raw.is_array() && raw.size() >= 2) << raw.dump();
  EXPECT_EQ(raw[0].value("title", ""), second->title()) << "the active window comes first";
  for (Probe* probe : {first.get(), second.get()}) {
    SCOPED_TRACE(probe->title());
    // Looked up by title, which differs between the two probes, because this source gives no
    // process to match on.
    auto listed = std::find_if(raw.begin(), raw.end(), [&](const Json& w) { return w.value("title", "") == probe->title(); });
    ASSERT_NE(listed, raw.end()) << raw.dump();
    EXPECT_EQ(listed->value("ownerName", ""), probe->appId());
    // The fallback is -1, so the field must be present and say 0; leaving it out would fail.
    EXPECT_EQ(listed->value("ownerPid", -1), 0) << "the process is unknown";
    EXPECT_EQ((*listed)["bounds"], Json({{"h", 0.0}, {"w", 0.0}, {"x", 0.0}, {"y", 0.0}})) << "the frame is unknown";
  }
  // Windows without a known owner are no application windows.
  EXPECT_EQ(other.call("windows-list")["windows"], Json::array());
  // TearDown only ends the fixture's companion, so this one is finished by hand. WIFEXITED comes
  // first because the exit code means nothing for a process ended by a signal.
  std::optional<int> status = other.finish();
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << other.diagnostics();
}

// The probe with its controls, a companion with accessibility on.
class SwayAccessibility : public SwayLiveTest {
 protected:
  void SetUp() override {
    SwayLiveTest::SetUp();
    if (HasFatalFailure()) return;
    probe = std::make_unique<ControlProbe>(desktop(), observer(), "Sway accessibility probe", "org.example.SwayAx");
    ASSERT_TRUE(probe->ready());
    // The ax-tree calls name no process or window, so the probe has to hold the focus before they
    // are made.
    ASSERT_TRUE(observer().awaitFocused(probe->window()));
    companion = startCompanion();
    EXPECT_EQ(companion->call("request-permission", {{"kind", "accessibility"}}),
              Json({{"kind", "accessibility"}, {"state", "granted"}}));
  }
  void TearDown() override {
    if (companion) expectCleanExit(*companion);
    if (probe) probe->end();
  }

  // A miss is recorded as a failure with the whole tree but does not stop the test, so callers
  // still have to check for null. The pointer leads into the tree and is lost once that variable
  // is assigned again.
  const Json* element(const Json& tree, const std::string& role, const std::string& title) {
    for (const Json& e : tree["elements"])
      if (e.value("role", "") == role && e.value("title", "") == title) return &e;
    ADD_FAILURE() << role << " '" << title << "' missing from " << tree.dump();
    return nullptr;
  }

  std::unique_ptr<ControlProbe> probe;
  std::unique_ptr<CompanionSession> companion;
};

TEST_F(SwayAccessibility, FramesAndHitTestsAreInScreenCoordinates) {
  ASSERT_TRUE(probe->reset("draft"));
  Json tree = companion->call("ax-tree");
  ASSERT_EQ(tree.value("status", ""), "ok") << tree.dump();
  for (auto [role, title, widget] : {std::tuple{"AXTextField", "", "entry"}, std::tuple{"AXButton", "Press me", "button"},
                                     std::tuple{"AXCheckBox", "Wrap lines", "check"}}) {
    SCOPED_TRACE(widget);
    const Json* e = element(tree, role, title);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(rectOf((*e)["frame"], "x", "y", "w", "h"), probe->widgets().at(widget))
        << describeRect(probe->widgets().at(widget));
  }
  // Moved elsewhere, the same controls report their new places.
  std::string error;
  ASSERT_TRUE(observer().command("[con_id=" + std::to_string(probe->window()) + "] move position 40 60", &error)) << error;
  ASSERT_TRUE(observer().waitFor([&](const std::vector<SwayWindow>&) {
    std::optional<SwayWindow> w = observer().window(probe->window());
    return w && w->rect.x == 40;
  }));
  Clock::time_point shown = Clock::now();
  // The widgets' places on the output, from the window's place sway shows now.
  size_t from = probe->reports().size();
  ASSERT_TRUE(probe->send({{"cmd", "layout"}}));
  ASSERT_TRUE(probe->waitFor([](const Json& r) { return r.value("event", "") == "layout"; }, from));
  const Rect check = probe->widgets().at("check");
  EXPECT_TRUE(showsOnceTrustRunsOut(shown, [&]() -> std::string {
    tree = companion->call("ax-tree");
    const Json* moved = element(tree, "AXCheckBox", "Wrap lines");
    if (!moved) return tree.dump();
    Rect frame = rectOf((*moved)["frame"], "x", "y", "w", "h");
    return frame == check ? "" : describeRect(frame);
  })) << "the probe reports " << describeRect(check);
  Json at = companion->call("ax-focused", {{"x", check.x + check.w / 2.0}, {"y", check.y + check.h / 2.0}});
  EXPECT_EQ(at["at"], Json({{"role", "AXCheckBox"}, {"title", "Wrap lines"}, {"sameApp", true}})) << at.dump();
}

TEST_F(SwayAccessibility, SettingAValueAndPressingAButtonReachTheApplication) {
  ASSERT_TRUE(probe->reset());
  // Both refs come from this one tree, so the button's ref must still work after the text field
  // has been changed.
  Json tree = companion->call("ax-tree");
  const Json* entry = element(tree, "AXTextField", "");
  const Json* button = element(tree, "AXButton", "Press me");
  ASSERT_TRUE(entry && button);
  // Counted before the call, so a report that arrives while the call is running is still found.
  size_t from = probe->reports().size();
  // The text mixes ASCII with characters that take two and three bytes in UTF-8, so a wrong
  // encoding or a length counted in bytes would show in the probe's report.
  EXPECT_EQ(companion->call("ax-set-value", {{"ref", entry->value("ref", "")}, {"text", "written \u00e9\u65e5"}}),
            Json({{"ok", true}, {"role", "AXTextField"}}));
  EXPECT_TRUE(probe->waitFor([](const Json& r) { return r.value("event", "") == "text" && r.value("text", "") == "written \u00e9\u65e5"; }, from));
  // Counted again so that only a click reported after this point can satisfy the wait.
  from = probe->reports().size();
  EXPECT_EQ(companion->call("ax-press", {{"ref", button->value("ref", "")}}).value("ok", false), true);
  EXPECT_TRUE(probe->waitFor([](const Json& r) { return r.value("event", "") == "clicked"; }, from));
}

}  // namespace
}  // namespace tarnwick::live
