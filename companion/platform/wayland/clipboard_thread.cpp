#include "companion/platform/wayland/clipboard_thread.h"

#include <cerrno>

namespace tarnwick::wayland {

std::unique_ptr<ClipboardThread> ClipboardThread::open(const char* displayName) {
  std::unique_ptr<WaylandDisplay> display = WaylandDisplay::connect(displayName);
  if (!display) return nullptr;
  std::unique_ptr<linux::ServiceThread> jobs = linux::ServiceThread::create();
  if (!jobs) return nullptr;
  return std::unique_ptr<ClipboardThread>(new ClipboardThread(std::move(display), std::move(jobs)));
}

ClipboardThread::ClipboardThread(std::unique_ptr<WaylandDisplay> display, std::unique_ptr<linux::ServiceThread> jobs)
    : display_(std::move(display)), jobs_(std::move(jobs)), roundTrips_(*this) {
  jobs_->add(roundTrips_);
}

ClipboardThread::~ClipboardThread() {
  jobs_->stop();
  // Nobody waits any more: the round trips are dropped unanswered, and the
  // waiters' protocol objects go before the connection does.
  for (Sync& sync : syncs_) wl_callback_destroy(sync.callback);
  syncs_.clear();
  waiters_.clear();
}

void ClipboardThread::beforeWait(std::vector<pollfd>& fds) {
  prepared_ = alive() && prepareRead();
  bool backlog = false;
  if (prepared_ && wl_display_flush(display_->display()) < 0) {
    // A full socket is not a failure: the rest goes once it drains.
    backlog = errno == EAGAIN;
    if (!backlog) {
      wl_display_cancel_read(display_->display());
      prepared_ = false;
      lose();
    }
  }
  fds.push_back({-1, 0, 0});
  if (prepared_) {
    fds[0] = {wl_display_get_fd(display_->display()), static_cast<short>(POLLIN | (backlog ? POLLOUT : 0)), 0};
  }
  for (const auto& waiter : waiters_) waiter->watch(fds);
}

void ClipboardThread::afterWait(std::span<const pollfd> fds) {
  readEvents(fds[0]);
  for (size_t i = 1; i < fds.size(); ++i) {
    if (fds[i].revents == 0) continue;
    for (const auto& waiter : waiters_) waiter->ready(fds[i].fd);
  }
}

bool ClipboardThread::prepareRead() {
  wl_display* display = display_->display();
  // Preparing fails while events are still queued, so these are dispatched first; a successful
  // prepare must be followed by a read or a cancel.
  while (wl_display_prepare_read(display) != 0) {
    if (wl_display_dispatch_pending(display) < 0) {
      lose();
      return false;
    }
  }
  return true;
}

void ClipboardThread::readEvents(const pollfd& socket) {
  if (!prepared_) return;
  wl_display* display = display_->display();
  if (socket.revents & (POLLIN | POLLERR | POLLHUP)) {
    if (wl_display_read_events(display) < 0) return lose();
  } else {
    wl_display_cancel_read(display);
  }
  if (wl_display_dispatch_pending(display) < 0) lose();
}

void ClipboardThread::lose() {
  if (!alive()) return;
  display_->alive("serving the clipboard");
  // The round trips end first, then the waiters hear of it.
  jobs_->lose();
}

std::optional<linux::Deadline> ClipboardThread::RoundTrips::deadline() const {
  std::optional<linux::Deadline> next;
  for (const Sync& sync : thread_.syncs_) next = linux::earliest(next, sync.deadline);
  return next;
}

void ClipboardThread::RoundTrips::expire(linux::Deadline now) {
  thread_.dropSyncs([&](const Sync& sync) { return sync.deadline <= now; });
}

void ClipboardThread::RoundTrips::lost() {
  thread_.dropSyncs([](const Sync&) { return true; });
}

void ClipboardThread::afterRoundtrip(std::function<void(bool)> done) {
  if (!alive()) return done(false);
  static const wl_callback_listener listener = {onSyncDone};
  Sync& sync = syncs_.emplace_back();
  sync.thread = this;
  sync.done = std::move(done);
  sync.deadline = ClipboardClock::now() + kRoundtripBound;
  sync.callback = wl_display_sync(display_->display());
  wl_callback_add_listener(sync.callback, &listener, &sync);
}

void ClipboardThread::onSyncDone(void* data, wl_callback*, uint32_t) {
  auto* sync = static_cast<Sync*>(data);
  sync->thread->dropSyncs([&](const Sync& s) { return &s == sync; }, true);
}

void ClipboardThread::dropSyncs(const std::function<bool(const Sync&)>& ends, bool answered) {
  // The answers run after the list is settled: they may start round trips
  // of their own.
  std::vector<std::function<void(bool)>> answers;
  for (auto it = syncs_.begin(); it != syncs_.end();) {
    if (!ends(*it)) {
      ++it;
      continue;
    }
    wl_callback_destroy(it->callback);
    answers.push_back(std::move(it->done));
    it = syncs_.erase(it);
  }
  for (auto& answer : answers) answer(answered);
}

}  // namespace tarnwick::wayland
