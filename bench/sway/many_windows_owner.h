#pragma once
// A child process that owns benchmark windows on a Wayland desktop: the
// test desktop's many_windows.py, a GTK Wayland client, steered over its
// standard input. The compositor says when its windows are there, not the
// client.

#include <sys/types.h>

#include <functional>
#include <string>

namespace tarnwick::bench {

class ManyWindowsOwner {
 public:
  // How many windows of a process the compositor shows; -1 when it did not say.
  using Counter = std::function<int(pid_t)>;

  // Starts the script with no windows; fails the run if it does not answer.
  // The counter defaults to sway's tree.
  explicit ManyWindowsOwner(const char* script, Counter counter = {});
  // Closes its input (it ends at its end), then ends it by pid if need be.
  ~ManyWindowsOwner();
  ManyWindowsOwner(const ManyWindowsOwner&) = delete;
  ManyWindowsOwner& operator=(const ManyWindowsOwner&) = delete;

  // Makes the child own count windows and returns once the compositor shows
  // exactly that many of its windows; false when that did not happen in time.
  bool show(int count);
  pid_t pid() const { return pid_; }

 private:
  bool awaitReady();

  Counter counter_;
  pid_t pid_ = -1;
  int commands_ = -1;  // counts of windows, one a line
  int answers_ = -1;   // the script's "ready" lines
  std::string pending_;
};

// The windows of a process in sway's tree (get_tree); -1 when sway did not
// answer.
int swayWindowsOf(pid_t pid);

}  // namespace tarnwick::bench
