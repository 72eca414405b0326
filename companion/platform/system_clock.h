#pragma once
// The real clock and process facts, for backends on a live system.

#include "companion/platform/clock.h"

namespace tarnwick {

// Sleeps for real; a run of the run loop is a plain sleep, since nothing
// else runs on the request thread between requests.
class SystemClock : public Clock {
 public:
  void sleepMicros(uint64_t micros) override;
  void runLoop(double seconds) override;
  int64_t monotonicNanos() override;
  int64_t wallClockMillis() override;
};

// getpid and getppid.
class SystemProcessInfo : public ProcessInfo {
 public:
  int32_t pid() override;
  int32_t parentPid() override;
};

}  // namespace tarnwick
