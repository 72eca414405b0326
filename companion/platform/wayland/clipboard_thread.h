#pragma once
// The clipboard thread: a Wayland connection of the companion's own, served
// by one service thread, that reads, owns and serves the selection. Its
// protocol objects are used on that thread only; the request thread asks
// it for results, each by its deadline.

#include <poll.h>
#include <wayland-client.h>

#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <vector>

#include "companion/platform/linux/service_thread.h"
#include "companion/platform/wayland/display.h"

namespace tarnwick::wayland {

using ClipboardClock = linux::ServiceClock;

// How long the compositor may take to answer a round trip of the clipboard
// thread.
inline constexpr std::chrono::milliseconds kRoundtripBound{1000};

// A part of the clipboard that waits on descriptors of its own or on time;
// every call on the clipboard thread.
class ClipboardWaiter : public linux::TimedService {
 public:
  // Adds the descriptors it waits on.
  virtual void watch(std::vector<pollfd>&) const {}
  // One descriptor is ready (or was: a spurious call finds nothing to do).
  virtual void ready(int) {}
};

// The thread, its connection, and the waiters it serves.
class ClipboardThread : linux::ServiceLoop {
 public:
  // Connects to the compositor named by WAYLAND_DISPLAY (or the given
  // name); nothing when none answers.
  static std::unique_ptr<ClipboardThread> open(const char* displayName = nullptr);
  // Stops the thread, waits for it, then drops the waiters.
  ~ClipboardThread() override;
  ClipboardThread(const ClipboardThread&) = delete;
  ClipboardThread& operator=(const ClipboardThread&) = delete;

  // Waiters are added before start() and live as long as the thread.
  template <typename W>
  W& add(std::unique_ptr<W> waiter) {
    W& kept = *waiter;
    jobs_->add(kept);
    waiters_.push_back(std::move(waiter));
    return kept;
  }
  void start() { jobs_->start(*this); }
  // Where other threads post jobs and ask for answers.
  linux::ServiceThread& jobs() { return *jobs_; }

  // For the waiters, on the clipboard thread (or before start()).
  WaylandDisplay& display() { return *display_; }
  bool alive() const { return jobs_->alive(); }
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
  // The round trips under way, seen by the service thread as one service:
  // each ends unanswered at its bound or when the connection goes.
  class RoundTrips : public linux::TimedService {
   public:
    explicit RoundTrips(ClipboardThread& thread) : thread_(thread) {}
    std::optional<linux::Deadline> deadline() const override;
    void expire(linux::Deadline now) override;
    void lost() override;

   private:
    ClipboardThread& thread_;
  };

  ClipboardThread(std::unique_ptr<WaylandDisplay> display, std::unique_ptr<linux::ServiceThread> jobs);
  void beforeWait(std::vector<pollfd>& fds) override;
  void afterWait(std::span<const pollfd> fds) override;
  bool prepareRead();
  void readEvents(const pollfd& socket);
  void lose();
  // Ends the round trips that `ends` picks and gives each `answered`.
  void dropSyncs(const std::function<bool(const Sync&)>& ends, bool answered = false);
  static void onSyncDone(void* data, wl_callback* callback, uint32_t);

  std::unique_ptr<WaylandDisplay> display_;
  std::unique_ptr<linux::ServiceThread> jobs_;
  RoundTrips roundTrips_;  // the first service: round trips expire first
  std::vector<std::unique_ptr<ClipboardWaiter>> waiters_;
  std::list<Sync> syncs_;  // listeners hold their address
  bool prepared_ = false;  // a read of the connection is prepared; thread only
};

}  // namespace tarnwick::wayland
