#pragma once
// The desktop a live test program runs on: started before the first test
// that needs it, stopped after the last test. A desktop that cannot start
// fails every test of it with the reason; nothing is skipped.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/live/harness/companion_session.h"
#include "tests/live/harness/control_probe.h"
#include "tests/live/harness/desktop_app.h"
#include "tests/live/harness/kwin_observer.h"
#include "tests/live/harness/live_desktop.h"
#include "tests/live/harness/probe.h"
#include "tests/live/harness/shell_extension.h"
#include "tests/live/harness/sway_observer.h"
#include "tests/live/harness/x_observer.h"

namespace tarnwick::live {

// Base of every live test on the shared X11 desktop: the desktop, its
// observer, and probes and companions started on it.
class LiveTest : public ::testing::Test {
 protected:
  void SetUp() override;

  static LiveDesktop& desktop();
  static XObserver& observer();
  // A probe window in the shared desktop, active and ready for input.
  static std::unique_ptr<Probe> startProbe(const std::string& title, const std::string& appId);
  static std::unique_ptr<CompanionSession> startCompanion();
  // Ends the companion's input and expects it to exit with status 0.
  static void expectCleanExit(CompanionSession& companion);
};

// Base of every live test on the shared X11 desktop of two RandR monitors
// (scripts/desktop start --displays).
class X11DisplaysLiveTest : public ::testing::Test {
 protected:
  void SetUp() override;

  static LiveDesktop& desktop();
  static XObserver& observer();
  static std::unique_ptr<CompanionSession> startCompanion();
  static void expectCleanExit(CompanionSession& companion);
};

// Base of every live test on the shared sway desktop. Programs started with
// these (or with desktop().command()) run as the desktop's user.
class SwayLiveTest : public ::testing::Test {
 protected:
  void SetUp() override;

  static LiveDesktop& desktop();
  static SwayObserver& observer();
  // A probe window in the shared desktop, focused and ready for input.
  static std::unique_ptr<Probe> startProbe(const std::string& title, const std::string& appId);
  static std::unique_ptr<CompanionSession> startCompanion();
  static void expectCleanExit(CompanionSession& companion);
};

// Base of every live test on the shared sway desktop of several outputs
// (scripts/desktop start --sway --displays): the same helpers as above.
class SwayDisplaysLiveTest : public ::testing::Test {
 protected:
  void SetUp() override;

  static LiveDesktop& desktop();
  static SwayObserver& observer();
  static std::unique_ptr<Probe> startProbe(const std::string& title, const std::string& appId);
  static std::unique_ptr<CompanionSession> startCompanion();
  static void expectCleanExit(CompanionSession& companion);
};

// An application started in the GNOME desktop, with its first window as the
// shell extension lists it.
struct GnomeApp {
  std::unique_ptr<LiveProcess> process;
  nlohmann::json window;  // null when none came

  uint32_t id() const { return window.is_object() ? window.value("id", 0u) : 0u; }
};

// Base of every live test on the shared GNOME desktop (a headless
// gnome-shell with the project's extension): programs run as the caller.
class GnomeLiveTest : public ::testing::Test {
 protected:
  void SetUp() override;

  static LiveDesktop& desktop();
  // The extension on the desktop's session bus, called by the test itself.
  static ShellExtension& shell();
  // Starts argv in the desktop and waits for its first window.
  static GnomeApp startApp(const std::vector<std::string>& argv);
  static std::unique_ptr<CompanionSession> startCompanion();
  static void expectCleanExit(CompanionSession& companion);
};

// Base of every live test on the shared GNOME desktop of two monitors, the
// second at scale 2 (scripts/desktop start --gnome --displays, or
// --gnome48 --displays): the same helpers as above.
class GnomeDisplaysLiveTest : public ::testing::Test {
 protected:
  void SetUp() override;

  static LiveDesktop& desktop();
  static ShellExtension& shell();
  static GnomeApp startApp(const std::vector<std::string>& argv);
  static std::unique_ptr<CompanionSession> startCompanion();
  static void expectCleanExit(CompanionSession& companion);
};

// An application started in the KDE desktop, with its first window as KWin
// lists it (KwinObserver::windows()).
struct KdeApp {
  std::unique_ptr<LiveProcess> process;
  nlohmann::json window;  // null when none came

  std::string uuid() const { return window.is_object() ? window.value("uuid", "") : ""; }
};

// Base of every live test on the shared KDE desktop (a headless KWin in the
// Debian 13 root, the companion granted at KWin's start): applications run
// in the root, the companion on the host as the desktop's user.
class KdeLiveTest : public ::testing::Test {
 protected:
  void SetUp() override;

  static LiveDesktop& desktop();
  static KwinObserver& kwin();
  // Starts argv in the desktop with these variables over the desktop's own
  // and waits for its first window.
  static KdeApp startApp(const std::vector<std::string>& argv, const EnvMap& extra = {});
  static std::unique_ptr<CompanionSession> startCompanion();
  static void expectCleanExit(CompanionSession& companion);
};

}  // namespace tarnwick::live
