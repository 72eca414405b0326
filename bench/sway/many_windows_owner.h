#pragma once
// A child process that owns benchmark windows on sway: the test desktop's
// many_windows.py, a GTK Wayland client, steered over its standard input.
// sway's own tree says when its windows are there, not the client.

#include <sys/types.h>

#include <string>

namespace tarnwick::bench {

class ManyWindowsOwner {
 public:
  // Starts the script with no windows; fails the run if it does not answer.
  explicit ManyWindowsOwner(const char* script);
  // Closes its input (it ends at its end), then ends it by pid if need be.
  ~ManyWindowsOwner();
  ManyWindowsOwner(const ManyWindowsOwner&) = delete;
  ManyWindowsOwner& operator=(const ManyWindowsOwner&) = delete;

  // Makes the child own count windows and returns once sway's tree holds
  // exactly that many of its windows; false when that did not happen in time.
  bool show(int count);
  pid_t pid() const { return pid_; }

 private:
  bool awaitReady();
  // The windows of the child in sway's tree (get_tree); -1 when sway did
  // not answer.
  int windowsInTree();

  pid_t pid_ = -1;
  int commands_ = -1;  // counts of windows, one a line
  int answers_ = -1;   // the script's "ready" lines
  std::string pending_;
};

}  // namespace tarnwick::bench
