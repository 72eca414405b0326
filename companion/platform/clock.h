#pragma once
// Time: every pause the handlers make goes through here, so that a
// simulated desktop can advance virtual time instead of sleeping.

#include <chrono>
#include <cstdint>
#include <semaphore>

namespace tarnwick {

// The clock and run-loop operations.
class Clock {
 public:
  virtual ~Clock() = default;
  // A fixed pause between synthesised events.
  virtual void sleepMicros(uint64_t micros) = 0;
  // Runs the request thread's event loop for that long, giving the system
  // time to apply a change.
  virtual void runLoop(double seconds) = 0;
  virtual int64_t monotonicNanos() = 0;
  // Milliseconds since the Unix epoch.
  virtual int64_t wallClockMillis() = 0;
  // Waits until the semaphore is signalled, at most that long; whether it
  // was. Work on other threads (screen capture) hands its result over so.
  virtual bool waitForSignal(std::counting_semaphore<>& semaphore, double seconds) {
    return semaphore.try_acquire_for(std::chrono::duration<double>(seconds));
  }
};

// Facts about the companion's own process.
class ProcessInfo {
 public:
  virtual ~ProcessInfo() = default;
  virtual int32_t pid() = 0;
  // The process that started the companion: the host application.
  virtual int32_t parentPid() = 0;
};

}  // namespace tarnwick
