// Two monitors, the second at scale 2, through the built tarnwick-companion
// on a headless gnome-shell (scripts/desktop start --gnome --displays):
// mutter's own GetCurrentState, the shell extension's window list, the
// test's own screen casts of each monitor and the probes' reports are the
// oracle. Layout units are what mutter counts its layout in: physical
// pixels in layout mode 2 (GNOME 43), logical ones in mode 1 (GNOME 48);
// the probes count in their own logical pixels.

#include <cmath>
#include <cstdlib>
#include <thread>

#include "tests/live/gnome_monitor_frames.h"
#include "tests/live/gnome_reporting_app.h"
#include "tests/live/harness/display_config.h"
#include "tests/live/harness/monitor_cast.h"
#include "tests/live/harness/remote_desktop.h"
#include "tests/live/harness/replies.h"

namespace tarnwick::live {
namespace {

const std::string kProbeApp = TARNWICK_LIVE_PROBE_APP;

// Where the probes are put, in layout units: inside Meta-0 and Meta-1 in
// either layout mode.
constexpr Point kOnFirst{100, 100};
constexpr Point kOnScaled{2120, 100};

Rect shellRect(const Json& r) {
  if (!r.is_object()) return {-1, -1, -1, -1};
  return {r.value("x", int64_t{-1}), r.value("y", int64_t{-1}), r.value("width", int64_t{-1}),
          r.value("height", int64_t{-1})};
}

Rect companionRect(const Json& r) {
  auto at = [&](const char* key) { return static_cast<int64_t>(std::llround(r.value(key, -1e9))); };
  return {at("x"), at("y"), at("w"), at("h")};
}

std::string describe(const Rect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" + std::to_string(r.h);
}

bool inside(const Rect& inner, const Rect& outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
         inner.y + inner.h <= outer.y + outer.h;
}

bool near(const Rect& a, const Rect& b, int64_t slack) {
  return std::llabs(a.x - b.x) <= slack && std::llabs(a.y - b.y) <= slack && std::llabs(a.w - b.w) <= slack &&
         std::llabs(a.h - b.h) <= slack;
}

// The latest report of the event, or null.
Json lastReport(const ReportingApp& app, const char* event) {
  for (auto r = app.reports.rbegin(); r != app.reports.rend(); ++r)
    if (isEvent(*r, event)) return *r;
  return nullptr;
}

// One probe on each monitor, started and placed once for the program's
// tests; a companion for each test.
class GnomeDisplays : public GnomeDisplaysLiveTest {
 protected:
  static void TearDownTestSuite() {
    first_.reset();
    scaled_.reset();
    seat_.reset();
  }
  void SetUp() override {
    GnomeDisplaysLiveTest::SetUp();
    if (HasFatalFailure()) return;
    std::string error;
    std::optional<DisplayState> read = readDisplayState(bus(), error);
    ASSERT_TRUE(read) << error;
    state = *read;
    ASSERT_TRUE(state.monitor("Meta-0") && state.monitor("Meta-1")) << "mutter lists " << state.monitors.size();
    if (!first_) first_ = startProbe("On Meta-0", "org.example.OnMetaZero", false);
    if (!scaled_) scaled_ = startProbe("On Meta-1", "org.example.OnMetaOne", true);
    ASSERT_TRUE(first_->id() && scaled_->id()) << "the probes' windows did not come up";
    // A keyboard and a pointer on the seat, as a desktop has, that the
    // probes know before the companion sends its first input (a seat's
    // first devices reach a client only once it has bound them).
    if (!seat_) seat_ = std::make_unique<RemoteDesktopSession>(bus());
    ASSERT_TRUE(seat_->started()) << seat_->error();
    ASSERT_TRUE(seat_->nudgePointer()) << seat_->error();
    for (ReportingApp* app : {first_.get(), scaled_.get()})
      ASSERT_TRUE(awaitDevices(*app)) << app->title << " never had a pointer and a keyboard: " << app->seen();
    ASSERT_TRUE(place(*first_, kOnFirst, "Meta-0"));
    ASSERT_TRUE(place(*scaled_, kOnScaled, "Meta-1"));
    companion = startCompanion();
  }
  void TearDown() override {
    if (companion) expectCleanExit(*companion);
  }

  static std::string bus() { return desktop().env().at("DBUS_SESSION_BUS_ADDRESS"); }
  static std::unique_ptr<ReportingApp> startProbe(const std::string& title, const std::string& appId, bool controls) {
    EnvMap env;
    if (controls) env["TARNWICK_PROBE_CONTROLS"] = "1";
    auto app = startReportingApp(desktop(), shell(), title, appId, {"/usr/bin/python3", kProbeApp, title, appId}, env);
    // The shell lists a window before it has placed it (with an empty
    // frame), and its placement would then undo a move.
    for (auto deadline = deadlineIn(); app->id() && shellRect(shell().window(app->id())["frame"]).w <= 0;) {
      if (Clock::now() > deadline) {
        ADD_FAILURE() << "the shell never placed " << title << ": " << shell().window(app->id()).dump();
        break;
      }
      std::this_thread::sleep_for(milliseconds(20));
    }
    return app;
  }

  // The companion's "capture-frame", decoded; nothing (a failure) when it
  // gives none.
  std::optional<Image> frameOfTheCompanion() {
    Json result = companion->call("capture-frame");
    EXPECT_TRUE(result.is_object()) << "no image; the companion said: " << companion->diagnostics();
    std::optional<Decoded> image = result.is_object() ? decodedCapture(result) : std::nullopt;
    EXPECT_TRUE(image || !result.is_object()) << result.dump().substr(0, 300);
    return image ? std::optional<Image>(imageOf(*image)) : std::nullopt;
  }
  // Moves the pointer through a cast of Meta-1 to near its bottom right
  // corner, beside every window the tests place. A session's first motion
  // may be lost (mutter 48): two go.
  static bool awayFromWindows(MonitorCast& meta1) {
    return meta1.movePointerTo(2500, 1560) && meta1.movePointerTo(2500, 1560);
  }
  // Waits until the probe's latest word on the seat is that it has both.
  static bool awaitDevices(ReportingApp& app) {
    auto both = [](const Json& r) { return r.value("pointer", false) && r.value("keyboard", false); };
    Json last = lastReport(app, "input");
    return (last.is_object() && both(last)) ||
           app.waitFor([&](const Json& r) { return isEvent(r, "input") && both(r); }, app.reports.size());
  }

  const LogicalMonitor& monitor(const char* connector) const { return *state.monitor(connector); }
  // The monitor where the window's frame begins.
  const LogicalMonitor& monitorOf(const ReportingApp& app) {
    Rect f = frame(app);
    for (const LogicalMonitor& m : state.monitors)
      if (inside({f.x, f.y, 1, 1}, m.rect)) return m;
    return monitor("Meta-0");
  }
  Json shellWindow(const ReportingApp& app) { return shell().window(app.id()); }
  Rect frame(const ReportingApp& app) { return shellRect(shellWindow(app)["frame"]); }

  // The probe's own account of itself, asked for now.
  Json layoutOf(ReportingApp& app) {
    size_t from = app.reports.size();
    if (!app.send({{"cmd", "layout"}}) || !app.waitFor([](const Json& r) { return isEvent(r, "layout"); }, from))
      return nullptr;
    return app.reports.back();
  }
  // Whether the window lies at the point with the monitor's scale, drawn
  // for it: the probe reports that scale, and the shell's buffer is the
  // probe's surface in layout units.
  bool settledAt(ReportingApp& app, Point at, const LogicalMonitor& m) {
    Json layout = layoutOf(app);
    Json w = shellWindow(app);
    if (!layout.is_object() || !w.is_object()) return false;
    Rect f = shellRect(w["frame"]), buffer = shellRect(w["buffer"]);
    double units = state.unitsPerPoint(m);
    return f.x == at.x && f.y == at.y && layout.value("scale", 0.0) == m.scale &&
           buffer.w == std::llround(layout["surface"][0].get<double>() * units) &&
           buffer.h == std::llround(layout["surface"][1].get<double>() * units);
  }
  // Puts the window's frame at the point through the shell and waits until
  // it has settled there.
  bool place(ReportingApp& app, Point at, const char* connector) {
    const LogicalMonitor& m = monitor(connector);
    if (settledAt(app, at, m)) return true;
    if (!move(app, at) || !awaitSettled(app, at, m)) return false;
    // And shown there: the screen (not only the shell and the client) has
    // been seen to keep a window on the scaled monitor cut off at half its
    // width, and clicks there then go nowhere.
    MonitorFrames cast = MonitorFrames::of(desktop(), m.connector);
    if (!cast.frames) {
      ADD_FAILURE() << cast.error;
      return false;
    }
    bool shown = awaitShown(app, m, cast);
    EXPECT_TRUE(shown) << "the screen never showed " << app.title << " where the shell has it: "
                       << shellWindow(app).dump();
    return shown;
  }
  bool move(ReportingApp& app, Point at) {
    bool moved =
        shell().moveResizeWindow(app.id(), static_cast<int32_t>(at.x), static_cast<int32_t>(at.y), 0, 0).value_or(false);
    EXPECT_TRUE(moved) << shell().error();
    return moved;
  }
  // Whether the monitor's screen shows the window's own pixels (the shell's
  // picture of it) across its frame, at a grid of points; a few may fall on
  // an edge that the two round differently.
  bool shown(ReportingApp& app, const LogicalMonitor& m, MonitorFrames& cast) {
    std::optional<ShellImage> own = shell().captureWindow(app.id());
    std::optional<Image> screen = cast.latest();
    Rect f = frame(app), buffer = shellRect(shellWindow(app)["buffer"]);
    if (!own || !screen || buffer.w <= 0) return false;
    const double ownPixels = static_cast<double>(own->width) / buffer.w;
    const double screenPixels = m.scale / state.unitsPerPoint(m);
    int alike = 0;
    for (int i = 1; i < 8; ++i) {
      for (int j = 1; j < 8; ++j) {
        double x = f.x + f.w * i / 8.0, y = f.y + f.h * j / 8.0;
        int64_t sx = std::llround((x - m.rect.x) * screenPixels), sy = std::llround((y - m.rect.y) * screenPixels);
        if (sx < 0 || sy < 0 || sx >= screen->width || sy >= screen->height) continue;
        uint32_t mine = own->rgb(static_cast<int32_t>(std::llround((x - own->x) * ownPixels)),
                                 static_cast<int32_t>(std::llround((y - own->y) * ownPixels)));
        if (closeColours(mine, pixelOf(*screen, sx, sy), 8)) ++alike;
      }
    }
    return alike >= 45;  // of 49
  }
  bool awaitShown(ReportingApp& app, const LogicalMonitor& m, MonitorFrames& cast) {
    for (auto deadline = deadlineIn(); !shown(app, m, cast);) {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(milliseconds(100));
    }
    return true;
  }
  bool awaitSettled(ReportingApp& app, Point at, const LogicalMonitor& m) {
    for (auto deadline = deadlineIn(); !settledAt(app, at, m);) {
      if (Clock::now() > deadline) {
        ADD_FAILURE() << app.title << " never settled at " << at.x << "," << at.y << " on " << m.connector
                      << ": the shell has " << shellWindow(app).dump() << ", the probe "
                      << lastReport(app, "layout").dump();
        return false;
      }
      std::this_thread::sleep_for(milliseconds(50));
    }
    return true;
  }
  // The probe's widget on the screen in layout units: the shell's buffer
  // origin plus the probe's own rectangle in its surface, scaled.
  Rect onScreen(ReportingApp& app, const std::string& widget) {
    Json layout = layoutOf(app);
    Json buffer = shellWindow(app)["buffer"];
    if (!layout.is_object() || !buffer.is_object()) return {};
    double units = state.unitsPerPoint(monitorOf(app));
    const Json& r = layout["widgets"][widget];
    auto scaled = [&](const char* key) { return std::llround(r.value(key, 0.0) * units); };
    return {buffer.value("x", int64_t{0}) + scaled("x"), buffer.value("y", int64_t{0}) + scaled("y"), scaled("w"),
            scaled("h")};
  }
  // Gives the window the keyboard focus through the shell and waits until
  // the probe says it has it.
  bool focus(ReportingApp& app) {
    size_t from = app.reports.size();
    if (!shell().activateWindow(app.id()).value_or(false)) return false;
    Json last = lastReport(app, "focus");
    return (last.is_object() && last.value("focused", false)) ||
           app.waitFor([](const Json& r) { return isEvent(r, "focus") && r.value("focused", false); }, from);
  }
  static std::unique_ptr<ReportingApp> first_, scaled_;
  static std::unique_ptr<RemoteDesktopSession> seat_;
  DisplayState state;
  std::unique_ptr<CompanionSession> companion;
};

std::unique_ptr<ReportingApp> GnomeDisplays::first_, GnomeDisplays::scaled_;
std::unique_ptr<RemoteDesktopSession> GnomeDisplays::seat_;

TEST_F(GnomeDisplays, MutterShowsMeta0PrimaryAndMeta1BesideItAtScale2) {
  RecordProperty("layoutMode", static_cast<int>(state.layoutMode));
  const LogicalMonitor& first = monitor("Meta-0");
  const LogicalMonitor& scaled = monitor("Meta-1");
  EXPECT_EQ(first.rect, (Rect{0, 0, 1920, 1080})) << describe(first.rect);
  EXPECT_EQ(first.scale, 1.0);
  EXPECT_TRUE(first.primary);
  // 2560x1600 pixels: as many layout units when the layout counts
  // physical pixels, half as many when it counts logical ones.
  const int64_t divisor = state.layoutMode == 2 ? 1 : 2;
  EXPECT_EQ(scaled.rect, (Rect{1920, 0, 2560 / divisor, 1600 / divisor}))
      << describe(scaled.rect) << " in layout mode " << state.layoutMode;
  EXPECT_EQ(scaled.scale, 2.0);
  EXPECT_FALSE(scaled.primary);
  EXPECT_EQ(layoutOf(*scaled_).value("scale", 0), 2) << "the probe on Meta-1 draws at another scale";
  EXPECT_EQ(layoutOf(*first_).value("scale", 0), 1);
}

TEST_F(GnomeDisplays, BothWindowsAreListedWithTheShellsBounds) {
  Json compact = companion->call("windows-list");
  for (auto [app, connector] : {std::pair{first_.get(), "Meta-0"}, std::pair{scaled_.get(), "Meta-1"}}) {
    SCOPED_TRACE(app->title);
    Rect f = frame(*app);
    EXPECT_TRUE(inside(f, monitor(connector).rect)) << describe(f);
    std::optional<Rect> listed = listedBounds(compact, app->id());
    ASSERT_TRUE(listed) << compact.dump();
    EXPECT_EQ(*listed, f) << describe(*listed) << " against the shell's " << describe(f);
  }
}

TEST_F(GnomeDisplays, AClickAndTypingReachTheWindowOnTheScaledMonitor) {
  ASSERT_TRUE(focus(*scaled_)) << scaled_->seen();
  size_t from = scaled_->reports.size();
  ASSERT_TRUE(scaled_->send({{"cmd", "reset"}}) &&
              scaled_->waitFor([](const Json& r) { return isEvent(r, "reset"); }, from));
  // Points from the probe's own widgets, scaled, and the shell's buffer.
  Rect button = onScreen(*scaled_, "button");
  from = scaled_->reports.size();
  EXPECT_EQ(companion->call("click", {{"x", button.x + button.w / 2}, {"y", button.y + button.h / 2}}),
            Json({{"ok", true}}));
  EXPECT_TRUE(scaled_->waitFor([](const Json& r) { return isEvent(r, "clicked"); }, from))
      << "no click reached \"Press me\" at " << describe(button) << "; the probe reported "
      << Json(std::vector<Json>(scaled_->reports.begin() + from, scaled_->reports.end())).dump();

  Rect entry = onScreen(*scaled_, "entry");
  from = scaled_->reports.size();
  EXPECT_EQ(companion->call("click", {{"x", entry.x + entry.w / 2}, {"y", entry.y + entry.h / 2}}),
            Json({{"ok", true}}));
  EXPECT_TRUE(scaled_->waitFor([](const Json& r) { return isEvent(r, "button"); }, from))
      << "no press reached the entry at " << describe(entry);
  from = scaled_->reports.size();
  EXPECT_EQ(companion->call("type-text", {{"text", "on Meta-1"}}).value("ok", false), true);
  EXPECT_TRUE(scaled_->waitFor([](const Json& r) { return isEvent(r, "text") && r.value("text", "") == "on Meta-1"; },
                               from))
      << "the entry holds \"" << lastReport(*scaled_, "text").value("text", "") << "\"";
}

TEST_F(GnomeDisplays, FrameIsMeta0AtItsLayoutSizeWithTheCastsPixels) {
  // The pointer away on Meta-1: the companion draws it in, the test's
  // cast leaves it out.
  std::string error;
  std::unique_ptr<MonitorCast> pointer = MonitorCast::start(bus(), "Meta-1", error);
  ASSERT_TRUE(pointer) << error;
  ASSERT_TRUE(awayFromWindows(*pointer)) << pointer->error();
  // The companion's frame first, while nothing has repainted Meta-0 (a
  // cast of the test's own may repaint it as it starts, and so hide a
  // stream that sends nothing for a still screen), then the test's cast,
  // then the companion's frame again.
  std::optional<Image> earlier = frameOfTheCompanion();
  ASSERT_TRUE(earlier);
  MonitorFrames cast = MonitorFrames::of(desktop(), "Meta-0");
  ASSERT_TRUE(cast.frames) << cast.error;
  std::optional<Image> own = cast.settled();
  ASSERT_TRUE(own) << cast.error;
  std::optional<Image> later = frameOfTheCompanion();
  ASSERT_TRUE(later);
  const Rect first = monitor("Meta-0").rect;
  for (const Image* image : {&*earlier, &*later}) {
    ASSERT_EQ(image->width, first.w);
    ASSERT_EQ(image->height, first.h);
  }
  ASSERT_EQ(own->width, first.w);
  EXPECT_EQ(differing(*own, {0, 0, first.w, first.h}, *earlier, *later, {0, 0}, 2), 0u);
}

TEST_F(GnomeDisplays, WindowCaptureOnTheScaledMonitorIsItsFrameAtScale2WithTheCastsPixels) {
  MonitorFrames cast = MonitorFrames::of(desktop(), "Meta-1");
  ASSERT_TRUE(cast.frames) << cast.error;
  // A pointer over the window would show it hovered (an overlay
  // scrollbar fading in and out, say) on the screen only.
  ASSERT_TRUE(awayFromWindows(*cast.session)) << cast.session->error();
  const LogicalMonitor& m = monitor("Meta-1");
  // Pixels per layout unit on Meta-1: 1 when the layout counts physical
  // pixels, 2 when it counts logical ones.
  const double pixels = m.scale / state.unitsPerPoint(m);
  Rect f = frame(*scaled_);
  std::optional<Image> before = cast.settled();
  ASSERT_TRUE(before) << cast.error;
  Json shot = companion->call("capture-window", {{"pid", scaled_->pid()}});
  ASSERT_TRUE(shot.is_object()) << "no image; the companion said: " << companion->diagnostics();
  std::optional<Decoded> decoded = decodedCapture(shot);
  ASSERT_TRUE(decoded) << shot.dump().substr(0, 300);
  const Image image = imageOf(*decoded);
  std::optional<Image> after = cast.settled();
  ASSERT_TRUE(after) << cast.error;
  // The frame in pixels: twice the probe's own size, as its frame in layout
  // units is its own size times unitsPerPoint (settledAt saw its buffer so).
  ASSERT_EQ(image.width, std::llround(f.w * pixels)) << describe(f);
  ASSERT_EQ(image.height, std::llround(f.h * pixels)) << describe(f);
  // The same pixels as the screen where the window lies, inside its
  // rounded corners.
  const int64_t inset = 16 * 2;
  Point offset{std::llround((f.x - m.rect.x) * pixels), std::llround((f.y - m.rect.y) * pixels)};
  Rect area{inset, inset, image.width - 2 * inset, image.height - 2 * inset};
  EXPECT_EQ(differing(image, area, *before, *after, offset, 2), 0u);
}

TEST_F(GnomeDisplays, AccessibilityFramesOfTheScaledWindowAreTheProbesWidgetsScaled) {
  EXPECT_EQ(companion->call("request-permission", {{"kind", "accessibility"}}),
            Json({{"kind", "accessibility"}, {"state", "granted"}}));
  ASSERT_TRUE(focus(*scaled_)) << scaled_->seen();
  Json tree = companion->call("ax-tree");
  ASSERT_EQ(tree.value("status", ""), "ok") << tree.dump().substr(0, 300);
  const Rect f = frame(*scaled_);
  for (auto [role, title, widget] : {std::tuple{"AXTextField", "", "entry"},
                                     std::tuple{"AXButton", "Press me", "button"},
                                     std::tuple{"AXCheckBox", "Wrap lines", "check"}}) {
    SCOPED_TRACE(widget);
    const Json* e = treeElement(tree, role, title);
    ASSERT_NE(e, nullptr) << tree.dump().substr(0, 600);
    Rect at = companionRect((*e)["frame"]), own = onScreen(*scaled_, widget);
    EXPECT_TRUE(inside(at, f)) << describe(at) << " outside " << describe(f);
    EXPECT_TRUE(near(at, own, 3)) << describe(at) << " against the probe's " << describe(own);
  }
  const Rect check = onScreen(*scaled_, "check");
  Json hit = companion->call("ax-focused", {{"x", check.x + check.w / 2.0}, {"y", check.y + check.h / 2.0}});
  EXPECT_EQ(hit["at"].value("role", ""), "AXCheckBox") << hit.dump();
}

TEST_F(GnomeDisplays, WindowOpMovesAWindowOntoTheScaledMonitorAndBack) {
  for (auto [at, connector] : {std::pair{Point{2520, 100}, "Meta-1"}, std::pair{kOnFirst, "Meta-0"}}) {
    SCOPED_TRACE(connector);
    Json moved = companion->call(
        "window-op", {{"pid", first_->pid()}, {"windowId", first_->id()}, {"op", "move"}, {"x", at.x}, {"y", at.y}});
    EXPECT_EQ(moved.value("ok", false), true) << moved.dump();
    // There at the monitor's scale, as the shell and the probe say.
    EXPECT_TRUE(awaitSettled(*first_, at, monitor(connector)));
  }
}

}  // namespace
}  // namespace tarnwick::live
