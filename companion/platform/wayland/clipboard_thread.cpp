/*
 * Runs one thread that serves queued jobs, round trips and waiters on a Wayland connection from a
 * single poll loop. Other threads hand in work through post, which queues it under jobsMutex_ and
 * wakes the poll through an eventfd. Each turn runs the jobs, then expires what is due, then
 * sleeps until a descriptor or the next deadline calls. A lost connection ends the pending round
 * trips with false and tells the waiters, while the loop goes on running jobs.
 */
#include "companion/platform/wayland/clipboard_thread.h"

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

namespace tarnwick::wayland {

std::unique_ptr<ClipboardThread> ClipboardThread::open(const char* displayName) {
  std::unique_ptr<WaylandDisplay> display = WaylandDisplay::connect(displayName);
  if (!display) return nullptr;
  // Non-blocking, because waitForWork reads it after every poll, even when nothing was posted.
  int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd < 0) return nullptr;
  return std::unique_ptr<ClipboardThread>(new ClipboardThread(std::move(display), wakeFd));
}

ClipboardThread::ClipboardThread(std::unique_ptr<WaylandDisplay> display, int wakeFd)
    : display_(std::move(display)), wakeFd_(wakeFd) {}

ClipboardThread::~ClipboardThread() {
  if (thread_.joinable()) {
    {
      std::lock_guard lock(jobsMutex_);
      // Set before the wake-up is written, so the loop finds it on its next check; jobs still
      // queued then are not run.
      stopping_ = true;
    }
    uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof one);
    thread_.join();
  }
  // Nobody waits any more: the round trips are dropped unanswered, and the
  // waiters' protocol objects go before the connection does.
  for (Sync& sync : syncs_) wl_callback_destroy(sync.callback);
  syncs_.clear();
  waiters_.clear();
  ::close(wakeFd_);
}

void ClipboardThread::start() {
  thread_ = std::thread([this] { run(); });
}

void ClipboardThread::post(std::function<void()> job) {
  {
    std::lock_guard lock(jobsMutex_);
    jobs_.push_back(std::move(job));
  }
  // The eventfd keeps its count, so a job posted just before the thread enters poll still wakes
  // it.
  uint64_t one = 1;
  (void)!::write(wakeFd_, &one, sizeof one);
}

void ClipboardThread::run() {
  // A reader that closes its pipe early must cost an error on the write,
  // never the process.
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
  while (!stopping()) {
    runJobs();
    expireDeadlines();
    waitForWork();
  }
}

bool ClipboardThread::stopping() {
  std::lock_guard lock(jobsMutex_);
  return stopping_;
}

void ClipboardThread::runJobs() {
  std::deque<std::function<void()>> jobs;
  {
    std::lock_guard lock(jobsMutex_);
    // Jobs run without the lock, so a job can call post; what it posts runs on the next turn.
    jobs.swap(jobs_);
  }
  for (auto& job : jobs) job();
}

void ClipboardThread::waitForWork() {
  bool prepared = !lost_ && prepareRead();
  bool backlog = false;
  // Requests made during this turn must leave before the thread sleeps, or the compositor could
  // not answer them.
  if (prepared && wl_display_flush(display_->display()) < 0) {
    // A full socket is not a failure: the rest goes once it drains.
    backlog = errno == EAGAIN;
    if (!backlog) {
      wl_display_cancel_read(display_->display());
      prepared = false;
      lose();
    }
  }
  // poll skips a descriptor of -1, so the socket keeps slot 1 even when unused and the waiters'
  // descriptors start at 2.
  std::vector<pollfd> fds = {{wakeFd_, POLLIN, 0}, {-1, 0, 0}};
  if (prepared) {
    fds[1] = {wl_display_get_fd(display_->display()), static_cast<short>(POLLIN | (backlog ? POLLOUT : 0)), 0};
  }
  for (const auto& waiter : waiters_) waiter->watch(fds);
  int ready = ::poll(fds.data(), fds.size(), pollTimeoutMs());
  // A failed poll counts as nothing ready, and readEvents then cancels the prepared read.
  if (ready < 0) std::for_each(fds.begin(), fds.end(), [](pollfd& fd) { fd.revents = 0; });
  readEvents(prepared, fds[1]);
  uint64_t count = 0;
  (void)!::read(wakeFd_, &count, sizeof count);
  for (size_t i = 2; i < fds.size(); ++i) {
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

void ClipboardThread::readEvents(bool prepared, const pollfd& socket) {
  if (!prepared) return;
  wl_display* display = display_->display();
  if (socket.revents & (POLLIN | POLLERR | POLLHUP)) {
    if (wl_display_read_events(display) < 0) return lose();
  } else {
    wl_display_cancel_read(display);
  }
  if (wl_display_dispatch_pending(display) < 0) lose();
}

void ClipboardThread::expireDeadlines() {
  ClipboardClock::time_point now = ClipboardClock::now();
  dropSyncs([&](const Sync& sync) { return sync.deadline <= now; });
  for (const auto& waiter : waiters_) {
    std::optional<ClipboardClock::time_point> due = waiter->deadline();
    if (due && *due <= now) waiter->expire(now);
  }
}

int ClipboardThread::pollTimeoutMs() const {
  std::optional<ClipboardClock::time_point> next;
  auto consider = [&](std::optional<ClipboardClock::time_point> due) {
    if (due && (!next || *due < *next)) next = due;
  };
  for (const Sync& sync : syncs_) consider(sync.deadline);
  for (const auto& waiter : waiters_) consider(waiter->deadline());
  if (!next) return -1;
  // Rounded up, since 0.4 ms cut to 0 would make poll return before the deadline again and again.
  // A wait of 90 s is capped at 60 s and worked out anew on the next turn.
  auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - ClipboardClock::now()).count();
  return static_cast<int>(std::clamp<int64_t>(wait, 0, 60000));
}

void ClipboardThread::lose() {
  if (lost_) return;
  // Set first, so that an answer or waiter starting a new round trip gets false at once.
  lost_ = true;
  display_->alive("serving the clipboard");
  dropSyncs([](const Sync&) { return true; });
  for (const auto& waiter : waiters_) waiter->lost();
}

void ClipboardThread::afterRoundtrip(std::function<void(bool)> done) {
  if (lost_) return done(false);
  static const wl_callback_listener listener = {onSyncDone};
  Sync& sync = syncs_.emplace_back();
  sync.thread = this;
  sync.done = std::move(done);
  sync.deadline = ClipboardClock::now() + kRoundtripBound;
  sync.callback = wl_display_sync(display_->display());
  // The callback keeps the address of sync, and onSyncDone finds the entry by it, so entries must
  // not move while they wait.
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
