#pragma once
// A private desktop (X server, buses, window manager) started through
// scripts/desktop for the test that owns it, and stopped by it.

#include <string>

#include "tests/live/harness/live_process.h"

namespace tarnwick::live {

// One desktop in a fresh state directory.
class LiveDesktop {
 public:
  LiveDesktop() = default;
  ~LiveDesktop();
  LiveDesktop(const LiveDesktop&) = delete;
  LiveDesktop& operator=(const LiveDesktop&) = delete;

  // Starts it; false with the reason (the script's own words) when some
  // part could not start.
  bool start(std::string& reason);
  // Ends everything the desktop started; harmless when it never started.
  void stop();

  bool running() const { return !stateDir_.empty(); }
  // The variables a program needs to run in this desktop (DISPLAY, the
  // session bus, private XDG directories, ...), over this process's own.
  const EnvMap& env() const { return env_; }
  const std::string& display() const { return env_.at("DISPLAY"); }
  const std::string& stateDir() const { return stateDir_; }

  // Ends the desktop's X server by its process id, as a crash would, and
  // waits until it has gone; false when it could not be found.
  bool killXServer();

 private:
  std::string stateDir_;
  EnvMap env_;
};

}  // namespace tarnwick::live
