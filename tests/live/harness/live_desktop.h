#pragma once
// A private desktop (an X server with a window manager, a headless sway or a
// headless gnome-shell, a headless KWin; its buses) started through scripts/desktop for the test that owns it, and
// stopped by it.

#include <map>
#include <string>
#include <vector>

#include "tests/live/harness/live_process.h"

namespace tarnwick::live {

// Which desktop scripts/desktop starts.
enum class DesktopKind { X11, Sway, Gnome, Kde };

// One desktop in a fresh state directory.
class LiveDesktop {
 public:
  // displays: the desktop with several outputs (scripts/desktop start
  // --displays for X11, --sway --displays, --gnome --displays).
  explicit LiveDesktop(DesktopKind kind = DesktopKind::X11, bool displays = false)
      : kind_(kind), displays_(displays) {}
  ~LiveDesktop();
  LiveDesktop(const LiveDesktop&) = delete;
  LiveDesktop& operator=(const LiveDesktop&) = delete;

  // Starts it; false with the reason (the script's own words) when some
  // part could not start.
  bool start(std::string& reason);
  // Ends everything the desktop started; harmless when it never started.
  void stop();

  DesktopKind kind() const { return kind_; }
  bool running() const { return !stateDir_.empty(); }
  // The variables a program needs to run in this desktop (DISPLAY or
  // WAYLAND_DISPLAY and SWAYSOCK, the session bus, private XDG directories,
  // ...), over this process's own, without the variables that would lead
  // to any other display, compositor or bus.
  const EnvMap& env() const { return env_; }
  const std::string& display() const { return env_.at("DISPLAY"); }
  const std::string& stateDir() const { return stateDir_; }

  // The argument list that runs `argv` in this desktop as its user, with
  // the same process id (run it with env()). On X11 and GNOME that is argv
  // itself; a sway desktop started by root runs as a user of its own
  // (setpriv).
  std::vector<std::string> command(const std::vector<std::string>& argv) const;
  // The same for an application of the desktop's own: on GNOME 48 and KDE it runs
  // inside the desktop's root, and files it is given from elsewhere are
  // shared into it first. Elsewhere the same as command().
  std::vector<std::string> appCommand(const std::vector<std::string>& argv);
  // Whether this is the GNOME 48 flavour (TARNWICK_LIVE_GNOME=48 in the
  // test's environment: the same tests, run a second time on it).
  bool gnome48() const { return kind_ == DesktopKind::Gnome && gnome48Flavour(); }
  static bool gnome48Flavour();
  // A path under which the desktop's user can read and run the file: the
  // file itself, or a copy in the state directory when the user cannot
  // enter where it lies (a checkout private to root). Empty on failure.
  std::string share(const std::string& path);

  // Ends the desktop's X server (or its compositor) by its process id, as a
  // crash would, and waits until it has gone; false when it could not be
  // found.
  bool killXServer() { return killStarted("Xvfb"); }
  bool killCompositor() { return killStarted(compositorName()); }
  // The same for any process the desktop started, by the name it recorded
  // ("pipewire", "wireplumber").
  bool killStarted(const std::string& name);
  // GNOME: starts the shell (or PipeWire and WirePlumber) again in the
  // running desktop and waits until it answers (scripts/desktop
  // restart-shell, restart-pipewire); false with the script's reason.
  bool restartShell(std::string& reason) { return restart("restart-shell", reason); }
  bool restartPipewire(std::string& reason) { return restart("restart-pipewire", reason); }

 private:
  const char* compositorName() const;
  bool restart(const std::string& verb, std::string& reason);

  DesktopKind kind_;
  bool displays_;
  std::string stateDir_;
  EnvMap env_;
  std::vector<std::string> runAs_;
  std::vector<std::string> appAs_;
  std::map<std::string, std::string> shared_;
};

}  // namespace tarnwick::live
