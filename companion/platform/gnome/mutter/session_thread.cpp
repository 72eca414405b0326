#include "companion/platform/gnome/mutter/session_thread.h"

#include <algorithm>
#include <cstdlib>

namespace tarnwick::mutter {

std::unique_ptr<SessionThread> SessionThread::open(const std::string& busAddress) {
  // Only a session named in the environment: libdbus would otherwise start
  // a bus of its own that no desktop is on.
  const char* address = busAddress.empty() ? std::getenv("DBUS_SESSION_BUS_ADDRESS") : busAddress.c_str();
  if (!address) return nullptr;
  DBusConnection* connection = dbus::openConnection(address);
  if (!connection) return nullptr;
  std::unique_ptr<linux::ServiceThread> jobs = linux::ServiceThread::create();
  if (!jobs) {
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    return nullptr;
  }
  std::unique_ptr<SessionThread> thread(new SessionThread(connection, std::move(jobs)));
  dbus_connection_add_filter(connection, filter, thread.get(), nullptr);
  return thread;
}

SessionThread::~SessionThread() {
  jobs_->stop();
  dbus_connection_remove_filter(connection_, filter, this);
  for (DBusMessage* message : signals_) dbus_message_unref(message);
  // Closing the connection ends the sessions made on it.
  dbus_connection_close(connection_);
  dbus_connection_unref(connection_);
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

void SessionThread::beforeWait(std::vector<pollfd>& fds) {
  int busFd = -1;
  if (!connected() || !dbus_connection_get_unix_fd(connection_, &busFd)) busFd = -1;
  watchingBus_ = busFd >= 0;
  // A send whose flush gave up left bytes queued: they go once the socket
  // takes them.
  auto busEvents = static_cast<short>(POLLIN | (dbus_connection_has_messages_to_send(connection_) ? POLLOUT : 0));
  fds.push_back({busFd, busEvents, 0});
}

void SessionThread::afterWait(std::span<const pollfd> fds) {
  if (watchingBus_ && fds[0].revents) dbus_connection_read_write(connection_, 0);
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
