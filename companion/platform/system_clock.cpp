/*
 * Sleeps with nanosleep and reads time and process ids from the system.
 */
#include "companion/platform/system_clock.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>

namespace tarnwick {

void SystemClock::sleepMicros(uint64_t micros) {
  // 2500000 microseconds become 2 s and 500000000 ns, as tv_nsec must stay below one second.
  timespec left{static_cast<time_t>(micros / 1000000), static_cast<long>(micros % 1000000) * 1000};
  // A signal ends the sleep early with the remaining time in left, so the loop sleeps only the
  // rest.
  while (nanosleep(&left, &left) == -1 && errno == EINTR) {
  }
}

void SystemClock::runLoop(double seconds) {
  // Zero and negative times return at once, before the conversion to an unsigned count.
  if (seconds > 0) sleepMicros(static_cast<uint64_t>(seconds * 1e6));
}

int64_t SystemClock::monotonicNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t SystemClock::wallClockMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

int32_t SystemProcessInfo::pid() { return static_cast<int32_t>(getpid()); }
int32_t SystemProcessInfo::parentPid() { return static_cast<int32_t>(getppid()); }

}  // namespace tarnwick
