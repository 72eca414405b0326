#pragma once
// The window-list measurement both desktops share: "windows-list" and
// "list-windows" with 100 windows of another process against 10, checked
// outside the timing, as ratios (target: at most 2.0).

#include <sys/types.h>

#include <functional>

#include "companion_pipe.h"

namespace tarnwick::bench {

// Makes the owner own `count` windows and returns once the window manager
// lists exactly those; false when that did not happen in time.
using ShowWindows = std::function<bool(int count)>;

// Runs the rounds, prints the medians and ratios; 0 when both ratios are
// within the target, 1 when not. Fails the run on a wrong reply.
int measureWindowLists(CompanionPipe& companion, pid_t owner, const ShowWindows& show);

}  // namespace tarnwick::bench
