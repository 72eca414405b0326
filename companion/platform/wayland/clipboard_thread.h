#pragma once
// The clipboard thread: a Wayland connection of the companion's own, served
// by one thread, that reads, owns and serves the selection. Its protocol
// objects are used on that thread only; the request thread posts jobs here
// and takes their results through a Handoff with a bounded wait.

#include <poll.h>
#include <wayland-client.h>

#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "companion/platform/wayland/display.h"

namespace tarnwick::wayland {

using ClipboardClock = std::chrono::steady_clock;

// How long the compositor may take to answer a round trip of the clipboard
// thread.
inline constexpr std::chrono::milliseconds kRoundtripBound{1000};

// A part of the clipboard that waits on descriptors of its own or on time;
// every call on the clipboard thread.
class ClipboardWaiter {
 public:
  virtual ~ClipboardWaiter() = default;
  // Adds the descriptors it waits on.
  virtual void watch(std::vector<pollfd>&) const {}
  // One descriptor is ready (or was: a spurious call finds nothing to do).
  virtual void ready(int) {}
  // The earliest time something of it runs out, if any.
  virtual std::optional<ClipboardClock::time_point> deadline() const { return std::nullopt; }
  // Called once a deadline has passed.
  virtual void expire(ClipboardClock::time_point) {}
  // The connection is gone: finish whatever waits, as failed.
  virtual void lost() {}
};

// The thread, its connection, and the waiters it serves.
class ClipboardThread {
 public:
  // Connects to the compositor named by WAYLAND_DISPLAY (or the given
  // name); nothing when none answers.
  static std::unique_ptr<ClipboardThread> open(const char* displayName = nullptr);
  // Stops the thread, waits for it, then drops the waiters.
  ~ClipboardThread();
  ClipboardThread(const ClipboardThread&) = delete;
  ClipboardThread& operator=(const ClipboardThread&) = delete;

  // Waiters are added before start() and live as long as the thread.
  template <typename W>
  W& add(std::unique_ptr<W> waiter) {
    W& kept = *waiter;
    waiters_.push_back(std::move(waiter));
    return kept;
  }
  void start();
  // Runs the job on the clipboard thread, after the jobs posted before it.
  void post(std::function<void()> job);

  // For the waiters, on the clipboard thread (or before start()).
  WaylandDisplay& display() { return *display_; }
  bool alive() const { return !lost_; }
  // done(true) once the compositor has handled every request sent so far;
  // done(false) when it does not answer in time or the connection is lost.
  void afterRoundtrip(std::function<void(bool)> done);

 private:
  // A round trip under way.
  struct Sync {
    ClipboardThread* thread = nullptr;
    wl_callback* callback = nullptr;
    std::function<void(bool)> done;
    ClipboardClock::time_point deadline;
  };

  ClipboardThread(std::unique_ptr<WaylandDisplay> display, int wakeFd);
  void run();
  bool stopping();
  void runJobs();
  void waitForWork();
  bool prepareRead();
  void readEvents(bool prepared, const pollfd& socket);
  void expireDeadlines();
  int pollTimeoutMs() const;
  void lose();
  // Ends the round trips that `ends` picks and gives each `answered`.
  void dropSyncs(const std::function<bool(const Sync&)>& ends, bool answered = false);
  static void onSyncDone(void* data, wl_callback* callback, uint32_t);

  std::unique_ptr<WaylandDisplay> display_;
  int wakeFd_;
  std::vector<std::unique_ptr<ClipboardWaiter>> waiters_;
  std::list<Sync> syncs_;  // listeners hold their address
  std::thread thread_;
  std::mutex jobsMutex_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;  // guarded by jobsMutex_
  bool lost_ = false;      // clipboard thread only
};

}  // namespace tarnwick::wayland
