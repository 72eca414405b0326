#pragma once
// A child process that owns benchmark windows: normal top-level windows with
// its own pid in _NET_WM_PID, so that the companion (a child of the
// benchmark, which it leaves out as its host) lists them.

#include <sys/types.h>

namespace tarnwick::bench {

// The child process and the pipes that steer it. Start it before anything
// else that has open descriptors the child must not keep (the companion's
// pipes): it is a fork of this process.
class WindowOwner {
 public:
  WindowOwner();
  // Ends the child by its pid and reaps it.
  ~WindowOwner();
  WindowOwner(const WindowOwner&) = delete;
  WindowOwner& operator=(const WindowOwner&) = delete;

  // Makes the child own count windows, creating or destroying some, and
  // returns once the window manager manages exactly those (each listed in
  // _NET_CLIENT_LIST and viewable); false when that did not happen in time.
  bool show(int count);
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int commands_ = -1;  // counts of windows to own, written by us
  int answers_ = -1;   // one byte per count: 'y' managed, 'n' not
};

}  // namespace tarnwick::bench
