#pragma once
// The backend thread: a second X connection of the companion's own, served
// by one thread, that owns and serves selections and reads raw input. The
// request thread never waits on X events: it posts jobs here and takes
// their results through a Handoff with a bounded wait.

#include <xcb/xcb.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "companion/platform/x11/connection.h"

namespace tarnwick::x11 {

using BackendClock = std::chrono::steady_clock;

// One service run on the backend thread: it sees every event of the
// connection and may ask to be called back at a time.
class BackendService {
 public:
  virtual ~BackendService() = default;
  // Whether the event was this service's.
  virtual bool handle(const xcb_generic_event_t& event) = 0;
  // The earliest time something of the service runs out, if any.
  virtual std::optional<BackendClock::time_point> deadline() const { return std::nullopt; }
  // Called once a deadline has passed.
  virtual void expire(BackendClock::time_point) {}
  // The connection is gone: finish whatever waits, as failed.
  virtual void lost() {}
};

// One value handed from the backend thread to a thread that waits for it.
// Shared, so that a waiter that gave up leaves nothing dangling.
template <typename T>
class Handoff {
 public:
  void give(T value) {
    std::lock_guard lock(mutex_);
    if (!value_) value_ = std::move(value);
    ready_.notify_all();
  }
  // The value, or nothing when none came within the wait.
  std::optional<T> take(std::chrono::duration<double> wait) {
    std::unique_lock lock(mutex_);
    ready_.wait_for(lock, wait, [&] { return value_.has_value(); });
    return std::move(value_);
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::optional<T> value_;
};

// The thread, its connection, an unmapped window of its own (for
// selections and transfers) and the services it runs.
class BackendThread {
 public:
  // Connects to the display named by DISPLAY; nothing when none answers.
  static std::unique_ptr<BackendThread> open();
  // Stops the thread and waits for it.
  ~BackendThread();
  BackendThread(const BackendThread&) = delete;
  BackendThread& operator=(const BackendThread&) = delete;

  // Services are added before start() and live as long as the thread.
  template <typename S>
  S& add(std::unique_ptr<S> service) {
    S& kept = *service;
    services_.push_back(std::move(service));
    return kept;
  }
  void start();
  // Runs the job on the backend thread, after the jobs posted before it.
  void post(std::function<void()> job);

  // For the services, on the backend thread (or before start()).
  Connection& connection() { return *connection_; }
  xcb_connection_t* xcb() { return connection_->xcb(); }
  xcb_window_t window() const { return window_; }
  bool alive() const { return !lost_; }

 private:
  BackendThread(std::unique_ptr<Connection> connection, int wakeFd);
  void run();
  void runJobs();
  void drainEvents();
  void checkConnection();
  void expireDeadlines();
  int pollTimeoutMs() const;

  std::unique_ptr<Connection> connection_;
  xcb_window_t window_ = 0;
  int wakeFd_;
  std::vector<std::unique_ptr<BackendService>> services_;
  std::thread thread_;
  std::mutex jobsMutex_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;  // guarded by jobsMutex_
  bool lost_ = false;      // backend thread only
};

}  // namespace tarnwick::x11
