/*
 * Runs a loop on one thread that takes posted jobs, X events and service deadlines in turn and
 * then sleeps in poll. Other threads reach it only through the job queue and the stop flag, both
 * under one mutex, and wake it by writing to an eventfd. Services have to be added before the
 * thread starts, because their list is read without a lock.
 */
#include "companion/platform/x11/backend_thread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace tarnwick::x11 {

std::unique_ptr<BackendThread> BackendThread::open() {
  std::unique_ptr<Connection> connection = Connection::open();
  if (!connection) return nullptr;
  // Non-blocking, because the loop reads it after each poll, even when an X event or a timeout
  // ended the wait.
  int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd < 0) return nullptr;
  return std::unique_ptr<BackendThread>(new BackendThread(std::move(connection), wakeFd));
}

BackendThread::BackendThread(std::unique_ptr<Connection> connection, int wakeFd)
    : connection_(std::move(connection)), wakeFd_(wakeFd) {
  xcb_connection_t* c = connection_->xcb();
  window_ = xcb_generate_id(c);
  // Property changes on it carry server timestamps and incoming pieces.
  uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, connection_->root(), -10, -10, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
  static constexpr char kName[] = "tarnwick-companion selections";
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, sizeof(kName) - 1,
                      kName);
  connection_->flush("xcb_create_window (selections)");
}

BackendThread::~BackendThread() {
  // Not joinable when start() was never called. The flag is set before the write, so the woken
  // thread finds it and returns; jobs still queued then are dropped unrun.
  if (thread_.joinable()) {
    {
      std::lock_guard lock(jobsMutex_);
      stopping_ = true;
    }
    uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof one);
    thread_.join();
  }
  // After the join no thread calls the services, and the connection they may use still exists.
  services_.clear();
  ::close(wakeFd_);
}

void BackendThread::start() {
  thread_ = std::thread([this] { run(); });
}

// A job posted before start() waits in the queue for the loop's first pass.
void BackendThread::post(std::function<void()> job) {
  {
    std::lock_guard lock(jobsMutex_);
    jobs_.push_back(std::move(job));
  }
  uint64_t one = 1;
  (void)!::write(wakeFd_, &one, sizeof one);
}

void BackendThread::run() {
  for (;;) {
    {
      std::lock_guard lock(jobsMutex_);
      if (stopping_) return;
    }
    runJobs();
    drainEvents();
    expireDeadlines();
    // Requests still buffered must go out before the sleep, or the replies and events they cause
    // would never end it.
    if (!lost_) connection_->flush("serving selections");
    checkConnection();
    // Poll skips a negative descriptor. A dead socket would count as ready each time and keep the
    // loop spinning; jobs and deadlines go on without it.
    pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {lost_ ? -1 : xcb_get_file_descriptor(xcb()), POLLIN, 0}};
    ::poll(fds, 2, pollTimeoutMs());
    // One read resets the counter, however many posts raised it. A post made after runJobs leaves
    // it raised, so poll returns at once.
    uint64_t count = 0;
    (void)!::read(wakeFd_, &count, sizeof count);
  }
}

void BackendThread::runJobs() {
  std::deque<std::function<void()>> jobs;
  {
    std::lock_guard lock(jobsMutex_);
    // Swapped out so that jobs run unlocked: a job may itself post, and that one runs in the next
    // pass.
    jobs.swap(jobs_);
  }
  for (auto& job : jobs) job();
}

void BackendThread::drainEvents() {
  if (lost_) return;
  // Replies waited for by a handler can queue further events; the loop
  // takes those too before the thread sleeps.
  while (xcb_generic_event_t* event = xcb_poll_for_event(xcb())) {
    for (auto& service : services_) {
      // The first service to claim an event ends the search, so the order of adding decides. The
      // event is freed right after.
      if (service->handle(*event)) break;
    }
    std::free(event);
  }
}

void BackendThread::checkConnection() {
  if (lost_ || connection_->alive("serving selections and input history")) return;
  lost_ = true;
  for (auto& service : services_) service->lost();
}

void BackendThread::expireDeadlines() {
  BackendClock::time_point now = BackendClock::now();
  for (auto& service : services_) {
    std::optional<BackendClock::time_point> due = service->deadline();
    if (due && *due <= now) service->expire(now);
  }
}

int BackendThread::pollTimeoutMs() const {
  std::optional<BackendClock::time_point> next;
  for (const auto& service : services_) {
    std::optional<BackendClock::time_point> due = service->deadline();
    if (due && (!next || *due < *next)) next = due;
  }
  // Without a deadline, poll waits until it is woken. Otherwise the wait is rounded up: 2.3 ms
  // becomes 3, since rounding down would wake early and spin on zero timeouts. A deadline already
  // past gives 0, and one beyond a minute is simply computed again.
  if (!next) return -1;
  auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - BackendClock::now()).count();
  return static_cast<int>(std::clamp<int64_t>(wait, 0, 60000));
}

}  // namespace tarnwick::x11
