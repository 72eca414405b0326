// One built tarnwick-companion kept running while the GNOME desktop's
// gnome-shell is killed and started again, and then while PipeWire (with
// WirePlumber) is. Without them it keeps answering, truthfully and within
// a bounded time; once they are back it lists, captures and types again.
// What it did is read back without it: windows and pixels from the shell
// extension (the harness's own libdbus client), text from the probe
// application's own reports.

#include <fstream>
#include <iterator>
#include <thread>

#include "tests/live/gnome_reporting_app.h"
#include "tests/live/harness/capture_png.h"

namespace tarnwick::live {
namespace {

const std::string kProbeApp = TARNWICK_LIVE_PROBE_APP;
const std::string kColorApp = TARNWICK_LIVE_COLOR_APP;
constexpr uint32_t kColour = 0x30a050;
// How long one request may take while a service is gone: the companion's
// own waits are bounded well below this.
constexpr milliseconds kAnswerBound{10000};

// The colour window and the probe, side by side so that neither covers the other.
struct RestartApps {
  std::unique_ptr<ReportingApp> colour, probe;
};

// The request's whole reply and how long it took.
struct Timed {
  Json reply;
  milliseconds took;
};

class GnomeRestart : public GnomeLiveTest {
 protected:
  static void TearDownTestSuite() {
    if (companion_) expectCleanExit(*companion_);
    companion_.reset();
    apps_ = {};
  }
  void SetUp() override {
    GnomeLiveTest::SetUp();
    if (HasFatalFailure()) return;
    if (!companion_) {
      ASSERT_TRUE(startApps());
      companion_ = startCompanion();
    }
    ASSERT_TRUE(apps_.colour && apps_.probe);
  }

  static bool startApps() {
    apps_.colour = startReportingApp(desktop(), shell(), "Restart colour", "org.example.RestartColour",
                                     {"/usr/bin/python3", kColorApp, "Restart colour", "org.example.RestartColour",
                                      "30a050", "400", "300"});
    apps_.probe = startReportingApp(desktop(), shell(), "Restart probe", "org.example.RestartProbe",
                                    {"/usr/bin/python3", kProbeApp, "Restart probe", "org.example.RestartProbe"});
    if (!apps_.colour->id() || !apps_.probe->id()) {
      ADD_FAILURE() << "the windows did not come up";
      return false;
    }
    return place(*apps_.colour, 100, 150) && place(*apps_.probe, 800, 150);
  }
  // Moves the window and waits until the shell shows it there.
  static bool place(ReportingApp& app, int32_t x, int32_t y) {
    for (auto deadline = deadlineIn(); Clock::now() < deadline; std::this_thread::sleep_for(milliseconds(100))) {
      shell().moveResizeWindow(app.id(), x, y, 0, 0);
      Json frame = shell().window(app.id())["frame"];
      if (frame.is_object() && frame.value("x", -1) == x && frame.value("y", -1) == y) return true;
    }
    ADD_FAILURE() << app.title << " was never placed at " << x << "," << y;
    return false;
  }

  static Timed timed(const std::string& method, const Json& params = Json::object()) {
    auto start = Clock::now();
    Json reply = companion_->request(method, params);
    return {reply, std::chrono::duration_cast<milliseconds>(Clock::now() - start)};
  }
  // Running, and not a zombie (the companion is the test's child).
  static bool companionAlive() {
    std::ifstream stat("/proc/" + std::to_string(companion_->pid()) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(") ");
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
  }
  // The companion's windows-list entry of the window; null when not listed.
  static Json listed(uint32_t id) {
    Json list = companion_->request("windows-list")["result"]["windows"];
    if (list.is_array())
      for (const Json& w : list)
        if (w.value("windowId", 0u) == id) return w;
    return nullptr;
  }
  // Polls the companion's screen capture until it shows the colour window's
  // colour at its centre and agrees with the shell's own capture of the
  // screen, taken after it, elsewhere (the probe's header bar, the
  // background); fails at the deadline. The shell paints a moved window a
  // moment after it lists it there, so both are taken again until they agree.
  static void expectScreenShowsColour(Clock::time_point deadline) {
    Json frame = shell().window(apps_.colour->id())["frame"];
    ASSERT_TRUE(frame.is_object()) << "the shell lists no colour window";
    uint32_t cx = frame.value("x", 0) + frame.value("width", 0) / 2;
    uint32_t cy = frame.value("y", 0) + frame.value("height", 0) / 2;
    const std::pair<uint32_t, uint32_t> points[] = {{1000, 165}, {50, 1000}, {1800, 900}};
    std::optional<Decoded> screen;
    std::optional<ShellImage> own;
    Json last;
    auto agrees = [&] {
      if (!screen || !own || screen->width != 1920 || screen->height != 1080 || screen->at(cx, cy) != kColour)
        return false;
      for (auto [x, y] : points)
        if (screen->at(x, y) != own->rgb(x, y)) return false;
      return own->rgb(cx, cy) == kColour;
    };
    do {
      last = companion_->request("capture-frame");
      screen = last.contains("result") ? decodedCapture(last["result"]) : std::nullopt;
      own = shell().captureScreen(false);
      if (agrees()) return;
      std::this_thread::sleep_for(milliseconds(100));
    } while (Clock::now() < deadline);
    ASSERT_TRUE(screen) << "no capture: " << last.dump().substr(0, 300);
    ASSERT_TRUE(own) << "the shell's capture: " << shell().error();
    ASSERT_EQ(screen->width, 1920u);
    ASSERT_EQ(screen->height, 1080u);
    EXPECT_EQ(screen->at(cx, cy), kColour) << "at " << cx << "," << cy;
    EXPECT_EQ(own->rgb(cx, cy), kColour) << "the shell's capture at " << cx << "," << cy;
    for (auto [x, y] : points)
      EXPECT_EQ(screen->at(x, y), own->rgb(x, y)) << "at " << x << "," << y;
  }
  // Types into the probe's entry through the companion; the probe reports it.
  static void expectTyping(const std::string& text) {
    ReportingApp& probe = *apps_.probe;
    ASSERT_TRUE(shell().activateWindow(probe.id()).value_or(false)) << shell().error();
    size_t from = probe.reports.size();
    ASSERT_TRUE(probe.send({{"cmd", "reset"}, {"text", ""}}));
    ASSERT_TRUE(probe.waitFor([](const Json& r) { return isEvent(r, "reset"); }, from)) << probe.seen();
    from = probe.reports.size();
    EXPECT_EQ(companion_->call("type-text", {{"text", text}}), Json({{"ok", true}, {"typed", text.size()}}));
    EXPECT_TRUE(probe.waitFor([&](const Json& r) { return isEvent(r, "text") && r.value("text", "") == text; }, from))
        << probe.seen();
  }
  // A point inside the probe's entry on the screen: the buffer's origin
  // from the shell, the entry's place from the probe's latest layout.
  static Json entryPoint() {
    Json entry;
    for (const Json& r : apps_.probe->reports)
      if (r.is_object() && r.contains("widgets")) entry = r["widgets"]["entry"];
    Json buffer = shell().window(apps_.probe->id())["buffer"];
    return {{"x", buffer.value("x", 0) + entry.value("x", 0) + 10}, {"y", buffer.value("y", 0) + entry.value("y", 0) + 10}};
  }
  // Waits until each app's process has ended (they lose their display with the shell).
  static void awaitAppsGone() {
    for (ReportingApp* app : {apps_.colour.get(), apps_.probe.get()}) {
      EXPECT_TRUE(app->app.process->waitExit(deadlineIn())) << app->title << " outlived its shell";
    }
    apps_ = {};
  }

  static std::unique_ptr<CompanionSession> companion_;
  static RestartApps apps_;
};

std::unique_ptr<CompanionSession> GnomeRestart::companion_;
RestartApps GnomeRestart::apps_;

TEST_F(GnomeRestart, ServesTheDesktopAsStarted) {
  Json w = listed(apps_.colour->id());
  for (auto deadline = deadlineIn(); w.is_null() && Clock::now() < deadline; w = listed(apps_.colour->id()))
    std::this_thread::sleep_for(milliseconds(200));
  EXPECT_EQ(w.value("bundleId", ""), "org.example.RestartColour") << w.dump();
  expectScreenShowsColour(deadlineIn());
  expectTyping("before");
}

TEST_F(GnomeRestart, AnswersTruthfullyWhileTheShellIsGoneAndServesTheNextShell) {
  ASSERT_TRUE(desktop().killCompositor()) << "the desktop's gnome-shell could not be ended";
  awaitAppsGone();
  Timed windows = timed("windows-list");
  EXPECT_LT(windows.took, kAnswerBound);
  EXPECT_EQ(windows.reply["result"]["windows"], Json::array()) << windows.reply.dump();
  Timed capture = timed("capture-frame");
  EXPECT_LT(capture.took, kAnswerBound);
  EXPECT_TRUE(capture.reply.contains("error")) << capture.reply.dump().substr(0, 300);
  Timed typed = timed("type-text", {{"text", "x"}});
  EXPECT_LT(typed.took, kAnswerBound);
  EXPECT_EQ(typed.reply["result"].value("ok", true), false) << typed.reply.dump();
  ASSERT_TRUE(companionAlive()) << companion_->diagnostics();

  std::string reason;
  ASSERT_TRUE(desktop().restartShell(reason)) << reason;
  ASSERT_TRUE(shell().version()) << "the new shell's extension does not answer: " << shell().error();
  ASSERT_TRUE(startApps());
  auto deadline = deadlineIn();
  Json w = listed(apps_.colour->id());
  for (; w.is_null() && Clock::now() < deadline; w = listed(apps_.colour->id()))
    std::this_thread::sleep_for(milliseconds(200));
  EXPECT_EQ(w.value("bundleId", ""), "org.example.RestartColour") << companion_->diagnostics();
  expectScreenShowsColour(deadlineIn());
  expectTyping("after restart");
}

TEST_F(GnomeRestart, CaptureFailsWithoutPipewireWhileTheRestServesAndComesBack) {
  desktop().killStarted("wireplumber");  // it may end with PipeWire before it is killed
  ASSERT_TRUE(desktop().killStarted("pipewire")) << "the desktop's PipeWire could not be ended";
  // The capture's stream notices the daemon's end a moment later.
  Timed capture;
  for (auto deadline = deadlineIn(); Clock::now() < deadline; std::this_thread::sleep_for(milliseconds(100))) {
    capture = timed("capture-frame");
    EXPECT_LT(capture.took, kAnswerBound);
    if (capture.reply.contains("error")) break;
  }
  EXPECT_TRUE(capture.reply.contains("error")) << capture.reply.dump().substr(0, 300);
  EXPECT_FALSE(listed(apps_.colour->id()).is_null()) << "the window list needs no PipeWire";
  // Without the cast the pointer cannot be placed: a click says so and presses nothing.
  size_t from = apps_.probe->reports.size();
  Json click = companion_->call("click", entryPoint());
  EXPECT_EQ(click, Json({{"ok", false}}));
  // Typing goes after the click through the same seat: a press of that
  // click would be reported before the typed text.
  expectTyping("no pipewire");
  for (size_t i = from; i < apps_.probe->reports.size(); ++i)
    EXPECT_FALSE(isEvent(apps_.probe->reports[i], "button")) << apps_.probe->seen();
  ASSERT_TRUE(companionAlive()) << companion_->diagnostics();

  // PipeWire comes back twice, so that a capture and then a click each
  // come first: either finds the old cast gone (mutter 48 keeps the session
  // and drops its stream) and must bring the companion a new one.
  for (bool clickFirst : {false, true}) {
    SCOPED_TRACE(clickFirst ? "a click first" : "a capture first");
    std::string reason;
    ASSERT_TRUE(desktop().restartPipewire(reason)) << reason;
    auto expectClick = [] {
      size_t before = apps_.probe->reports.size();
      EXPECT_EQ(companion_->call("click", entryPoint()), Json({{"ok", true}}));
      EXPECT_TRUE(apps_.probe->waitFor([](const Json& r) { return isEvent(r, "button"); }, before))
          << apps_.probe->seen();
    };
    if (clickFirst) expectClick();
    expectScreenShowsColour(deadlineIn());
    expectTyping("pipewire again");
    if (!clickFirst) expectClick();
  }
}

}  // namespace
}  // namespace tarnwick::live
