#include "tests/live/harness/live_test.h"

#include <sys/wait.h>

namespace tarnwick::live {
namespace {

// One desktop shared by a program's tests, started by the first test that
// asks for it; remembers why it could not start.
struct SharedDesktop {
  explicit SharedDesktop(DesktopKind kind, bool displays = false) : desktop(kind, displays) {}

  // True once the desktop and its observer answer.
  bool ready() {
    // The start is tried once per program: later tests get the stored result, so a desktop that
    // failed is not started again and each of its tests reports the same reason.
    if (!tried) {
      tried = true;
      if (desktop.start(failure)) connect();
    }
    return failure.empty();
  }

  void connect() {
    if (desktop.kind() == DesktopKind::X11) {
      x = std::make_unique<XObserver>(desktop.env());
      if (!x->connected()) failure = "no X connection to " + desktop.display();
    } else if (desktop.kind() == DesktopKind::Gnome) {
      shell = std::make_unique<ShellExtension>(desktop.env().at("DBUS_SESSION_BUS_ADDRESS"));
      if (!shell->version()) failure = "the shell extension does not answer: " + shell->error();
    } else if (desktop.kind() == DesktopKind::Kde) {
      kwin = std::make_unique<KwinObserver>(desktop);
      if (!kwin->answers()) failure = "KWin's scripting does not answer on the desktop's bus";
    } else {
      sway = std::make_unique<SwayObserver>(desktop);
      if (!sway->connected()) failure = "sway's IPC socket does not answer at " + desktop.env().at("SWAYSOCK");
    }
  }

  void stop() {
    x.reset();
    sway.reset();
    shell.reset();
    kwin.reset();
    desktop.stop();
  }

  LiveDesktop desktop;
  std::unique_ptr<XObserver> x;
  std::unique_ptr<SwayObserver> sway;
  std::unique_ptr<ShellExtension> shell;
  std::unique_ptr<KwinObserver> kwin;
  bool tried = false;
  std::string failure;
};

// Stops the shared desktops after the last test.
class SharedDesktops : public ::testing::Environment {
 public:
  void TearDown() override {
    x11.stop();
    x11Displays.stop();
    sway.stop();
    swayDisplays.stop();
    gnome.stop();
    gnomeDisplays.stop();
    kde.stop();
  }

  SharedDesktop x11{DesktopKind::X11};
  SharedDesktop x11Displays{DesktopKind::X11, true};
  SharedDesktop sway{DesktopKind::Sway};
  SharedDesktop swayDisplays{DesktopKind::Sway, true};
  SharedDesktop gnome{DesktopKind::Gnome};
  SharedDesktop gnomeDisplays{DesktopKind::Gnome, true};
  SharedDesktop kde{DesktopKind::Kde};
};

SharedDesktops* shared = nullptr;

// ASSERT returns from this function only, but gtest skips a test's body once its SetUp has
// recorded a fatal failure.
void expectReady(SharedDesktop& desktop) {
  ASSERT_NE(shared, nullptr);
  ASSERT_TRUE(desktop.ready()) << "the test desktop did not start: " << desktop.failure;
}

// Having no status, dying by a signal and exiting with a non-zero code are all failures here.
void expectExitZero(CompanionSession& companion) {
  std::optional<int> status = companion.finish();
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << companion.diagnostics();
}

}  // namespace

void LiveTest::SetUp() { expectReady(shared->x11); }

LiveDesktop& LiveTest::desktop() { return shared->x11.desktop; }

XObserver& LiveTest::observer() { return *shared->x11.x; }

// The expectations are non-fatal, so the caller gets a probe object even when no window came; the
// wait for activation is skipped then, as there is no id to wait for.
std::unique_ptr<Probe> LiveTest::startProbe(const std::string& title, const std::string& appId) {
  auto probe = std::make_unique<Probe>(desktop().env(), title, appId);
  EXPECT_TRUE(probe->ready()) << "probe " << title << " reported no window";
  if (probe->ready()) {
    EXPECT_TRUE(observer().awaitActive(probe->window())) << "probe " << title << " never active";
  }
  return probe;
}

std::unique_ptr<CompanionSession> LiveTest::startCompanion() {
  return std::make_unique<CompanionSession>(desktop().env());
}

void LiveTest::expectCleanExit(CompanionSession& companion) { expectExitZero(companion); }

void X11DisplaysLiveTest::SetUp() { expectReady(shared->x11Displays); }

LiveDesktop& X11DisplaysLiveTest::desktop() { return shared->x11Displays.desktop; }

XObserver& X11DisplaysLiveTest::observer() { return *shared->x11Displays.x; }

std::unique_ptr<CompanionSession> X11DisplaysLiveTest::startCompanion() {
  return std::make_unique<CompanionSession>(desktop().env());
}

void X11DisplaysLiveTest::expectCleanExit(CompanionSession& companion) { expectExitZero(companion); }

void SwayLiveTest::SetUp() { expectReady(shared->sway); }

LiveDesktop& SwayLiveTest::desktop() { return shared->sway.desktop; }

SwayObserver& SwayLiveTest::observer() { return *shared->sway.sway; }

namespace {

std::unique_ptr<Probe> swayProbe(SharedDesktop& shared, const std::string& title, const std::string& appId) {
  auto probe = std::make_unique<Probe>(shared.desktop, *shared.sway, title, appId);
  EXPECT_TRUE(probe->ready()) << "probe " << title << " reported no window";
  if (probe->ready()) {
    EXPECT_TRUE(shared.sway->awaitFocused(probe->window())) << "probe " << title << " never focused";
  }
  return probe;
}

}  // namespace

std::unique_ptr<Probe> SwayLiveTest::startProbe(const std::string& title, const std::string& appId) {
  return swayProbe(shared->sway, title, appId);
}

void SwayDisplaysLiveTest::SetUp() { expectReady(shared->swayDisplays); }

LiveDesktop& SwayDisplaysLiveTest::desktop() { return shared->swayDisplays.desktop; }

SwayObserver& SwayDisplaysLiveTest::observer() { return *shared->swayDisplays.sway; }

std::unique_ptr<Probe> SwayDisplaysLiveTest::startProbe(const std::string& title, const std::string& appId) {
  return swayProbe(shared->swayDisplays, title, appId);
}

std::unique_ptr<CompanionSession> SwayDisplaysLiveTest::startCompanion() {
  return std::make_unique<CompanionSession>(desktop());
}

void SwayDisplaysLiveTest::expectCleanExit(CompanionSession& companion) { expectExitZero(companion); }

std::unique_ptr<CompanionSession> SwayLiveTest::startCompanion() {
  return std::make_unique<CompanionSession>(desktop());
}

void SwayLiveTest::expectCleanExit(CompanionSession& companion) { expectExitZero(companion); }

void GnomeLiveTest::SetUp() { expectReady(shared->gnome); }

LiveDesktop& GnomeLiveTest::desktop() { return shared->gnome.desktop; }

ShellExtension& GnomeLiveTest::shell() { return *shared->gnome.shell; }

namespace {

GnomeApp gnomeApp(SharedDesktop& shared, const std::vector<std::string>& argv) {
  GnomeApp app;
  app.process = std::make_unique<LiveProcess>(shared.desktop.appCommand(argv), shared.desktop.env());
  app.window = shared.shell->awaitWindowOf(app.process->pid());
  return app;
}

}  // namespace

GnomeApp GnomeLiveTest::startApp(const std::vector<std::string>& argv) { return gnomeApp(shared->gnome, argv); }

std::unique_ptr<CompanionSession> GnomeLiveTest::startCompanion() {
  return std::make_unique<CompanionSession>(desktop());
}

void GnomeLiveTest::expectCleanExit(CompanionSession& companion) { expectExitZero(companion); }

void GnomeDisplaysLiveTest::SetUp() { expectReady(shared->gnomeDisplays); }

LiveDesktop& GnomeDisplaysLiveTest::desktop() { return shared->gnomeDisplays.desktop; }

ShellExtension& GnomeDisplaysLiveTest::shell() { return *shared->gnomeDisplays.shell; }

GnomeApp GnomeDisplaysLiveTest::startApp(const std::vector<std::string>& argv) {
  return gnomeApp(shared->gnomeDisplays, argv);
}

std::unique_ptr<CompanionSession> GnomeDisplaysLiveTest::startCompanion() {
  return std::make_unique<CompanionSession>(desktop());
}

void GnomeDisplaysLiveTest::expectCleanExit(CompanionSession& companion) { expectExitZero(companion); }

void KdeLiveTest::SetUp() { expectReady(shared->kde); }

LiveDesktop& KdeLiveTest::desktop() { return shared->kde.desktop; }

KwinObserver& KdeLiveTest::kwin() { return *shared->kde.kwin; }

KdeApp KdeLiveTest::startApp(const std::vector<std::string>& argv, const EnvMap& extra) {
  KdeApp app;
  EnvMap env = desktop().env();
  for (const auto& [name, value] : extra) env[name] = value;
  app.process = std::make_unique<LiveProcess>(desktop().appCommand(argv), env);
  app.window = kwin().awaitWindowOf(app.process->pid());
  return app;
}

std::unique_ptr<CompanionSession> KdeLiveTest::startCompanion() {
  return std::make_unique<CompanionSession>(desktop());
}

void KdeLiveTest::expectCleanExit(CompanionSession& companion) { expectExitZero(companion); }

}  // namespace tarnwick::live

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Must be set before RUN_ALL_TESTS, since the fixtures reach their desktops through it.
  tarnwick::live::shared = new tarnwick::live::SharedDesktops;
  ::testing::AddGlobalTestEnvironment(tarnwick::live::shared);  // gtest owns it
  return RUN_ALL_TESTS();
}
