#include "companion/platform/mutter/session_thread.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>

namespace tarnwick::mutter {

std::unique_ptr<SessionThread> SessionThread::open(const std::string& busAddress) {
  // Only a session named in the environment: libdbus would otherwise start
  // a bus of its own that no desktop is on.
  const char* address = busAddress.empty() ? std::getenv("DBUS_SESSION_BUS_ADDRESS") : busAddress.c_str();
  if (!address || !*address) return nullptr;
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* connection = dbus_connection_open_private(address, &error);
  dbus_error_free(&error);
  if (!connection) return nullptr;
  // Set first: registering reads and dispatches, and a bus that goes away
  // meanwhile must not end the companion.
  dbus_connection_set_exit_on_disconnect(connection, FALSE);
  if (!dbus::registerOnBus(connection, dbus::deadlineAfter(dbus::kRegisterBound))) {
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    return nullptr;
  }
  int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd < 0) {
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    return nullptr;
  }
  std::unique_ptr<SessionThread> thread(new SessionThread(connection, wakeFd));
  dbus_connection_add_filter(connection, filter, thread.get(), nullptr);
  return thread;
}

SessionThread::~SessionThread() {
  if (thread_.joinable()) {
    {
      std::lock_guard lock(jobsMutex_);
      stopping_ = true;
    }
    uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof one);
    thread_.join();
  }
  dbus_connection_remove_filter(connection_, filter, this);
  for (DBusMessage* message : signals_) dbus_message_unref(message);
  // Closing the connection ends the sessions made on it.
  dbus_connection_close(connection_);
  dbus_connection_unref(connection_);
  ::close(wakeFd_);
}

void SessionThread::start() {
  thread_ = std::thread([this] { run(); });
}

void SessionThread::post(std::function<void()> job) {
  {
    std::lock_guard lock(jobsMutex_);
    jobs_.push_back(std::move(job));
  }
  uint64_t one = 1;
  (void)!::write(wakeFd_, &one, sizeof one);
}

dbus::Deadline SessionThread::stepDeadline(std::chrono::milliseconds span) const {
  dbus::Deadline own = dbus::deadlineAfter(span);
  return jobDeadline_ ? std::min(own, *jobDeadline_) : own;
}

dbus::Reply SessionThread::call(DBusMessage* message, int timeoutMs) {
  if (!message) return dbus::Reply();
  dbus::Deadline deadline = stepDeadline(std::chrono::milliseconds(timeoutMs));
  int leftMs = dbus::millisecondsLeft(deadline);
  if (leftMs <= 0) {
    // The job's time is up: an answer could not come in time.
    dbus_message_unref(message);
    return dbus::Reply(nullptr, dbus::CallStatus::TimedOut);
  }
  DBusPendingCall* pending = nullptr;
  bool sent = dbus_connection_send_with_reply(connection_, message, &pending, leftMs);
  dbus_message_unref(message);
  if (!sent || !pending) return dbus::Reply(nullptr, dbus::CallStatus::Gone);
  // Signals read while waiting are queued by the filter and handled after
  // the job, so no handler runs inside another's call.
  return dbus::Pending(pending, connection_, deadline).wait();
}

void SessionThread::send(DBusMessage* message) {
  if (!message) return;
  dbus_message_set_no_reply(message, TRUE);
  dbus_connection_send(connection_, message, nullptr);
  dbus_message_unref(message);
  dbus::flushBy(connection_, stepDeadline(kFlushBound));
}

void SessionThread::addMatch(const std::string& rule) {
  // Without a reply: the bus handles it before any later call of ours.
  dbus_bus_add_match(connection_, rule.c_str(), nullptr);
  dbus::flushBy(connection_, stepDeadline(kFlushBound));
}

void SessionThread::pause(std::chrono::milliseconds span) { std::this_thread::sleep_until(stepDeadline(span)); }

bool SessionThread::connected() const { return dbus_connection_get_is_connected(connection_); }

DBusHandlerResult SessionThread::filter(DBusConnection*, DBusMessage* message, void* self) {
  if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_SIGNAL) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  static_cast<SessionThread*>(self)->signals_.push_back(dbus_message_ref(message));
  return DBUS_HANDLER_RESULT_HANDLED;
}

void SessionThread::run() {
  // A reader that closes its pipe early must cost an error on the write,
  // never the process.
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
  while (runJobs()) {
    dispatchIncoming();
    int busFd = -1;
    if (!connected() || !dbus_connection_get_unix_fd(connection_, &busFd)) busFd = -1;
    // A send whose flush gave up left bytes queued: they go once the
    // socket takes them.
    auto busEvents = static_cast<short>(POLLIN | (dbus_connection_has_messages_to_send(connection_) ? POLLOUT : 0));
    pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {busFd, busEvents, 0}};
    ::poll(fds, busFd >= 0 ? 2 : 1, -1);
    uint64_t count;
    while (::read(wakeFd_, &count, sizeof count) > 0) {
    }
    if (busFd >= 0 && fds[1].revents) dbus_connection_read_write(connection_, 0);
  }
}

bool SessionThread::runJobs() {
  for (;;) {
    std::function<void()> job;
    {
      std::lock_guard lock(jobsMutex_);
      if (stopping_) return false;
      if (jobs_.empty()) return true;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
    dispatchIncoming();
  }
}

void SessionThread::dispatchIncoming() {
  // Messages already read sit in libdbus's queue, where poll cannot see
  // them: hand them all out, and handle the signals, until none is left.
  for (;;) {
    while (dbus_connection_get_dispatch_status(connection_) == DBUS_DISPATCH_DATA_REMAINS) {
      dbus_connection_dispatch(connection_);
    }
    if (signals_.empty()) return;
    DBusMessage* message = signals_.front();
    signals_.pop_front();
    if (signalHandler_) signalHandler_(message);
    dbus_message_unref(message);
  }
}

}  // namespace tarnwick::mutter
