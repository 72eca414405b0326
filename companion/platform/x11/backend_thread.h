#pragma once
// The backend thread: a second X connection of the companion's own, served
// by one service thread, that owns and serves selections and reads raw
// input. The request thread never waits on X events: it asks the thread
// for results, each by its deadline.

#include <xcb/xcb.h>

#include <memory>
#include <vector>

#include "companion/platform/linux/service_thread.h"
#include "companion/platform/x11/connection.h"

namespace tarnwick::x11 {

using BackendClock = linux::ServiceClock;

// One service run on the backend thread: it sees every event of the
// connection, and may keep deadlines and hear that the connection is gone.
class BackendService : public linux::TimedService {
 public:
  // Whether the event was this service's.
  virtual bool handle(const xcb_generic_event_t& event) = 0;
};

// The thread, its connection, an unmapped window of its own (for
// selections and transfers) and the services it runs.
class BackendThread : linux::ServiceLoop {
 public:
  // Connects to the display named by DISPLAY; nothing when none answers.
  static std::unique_ptr<BackendThread> open();
  // Stops the thread and waits for it.
  ~BackendThread() override;
  BackendThread(const BackendThread&) = delete;
  BackendThread& operator=(const BackendThread&) = delete;

  // Services are added before start() and live as long as the thread.
  template <typename S>
  S& add(std::unique_ptr<S> service) {
    S& kept = *service;
    jobs_->add(kept);
    services_.push_back(std::move(service));
    return kept;
  }
  void start() { jobs_->start(*this); }
  // Where other threads post jobs and ask for answers.
  linux::ServiceThread& jobs() { return *jobs_; }

  // For the services, on the backend thread (or before start()).
  Connection& connection() { return *connection_; }
  xcb_connection_t* xcb() { return connection_->xcb(); }
  xcb_window_t window() const { return window_; }
  bool alive() const { return jobs_->alive(); }

 private:
  BackendThread(std::unique_ptr<Connection> connection, std::unique_ptr<linux::ServiceThread> jobs);
  void takeIn() override;
  void beforeWait(std::vector<pollfd>& fds) override;
  void checkConnection();

  std::unique_ptr<Connection> connection_;
  xcb_window_t window_ = 0;
  std::unique_ptr<linux::ServiceThread> jobs_;
  std::vector<std::unique_ptr<BackendService>> services_;
};

}  // namespace tarnwick::x11
