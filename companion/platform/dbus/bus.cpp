#include "companion/platform/dbus/bus.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "companion/platform/dbus/messages.h"

namespace tarnwick::dbus {
namespace {

CallStatus statusOfError(const char* name) {
  if (!name) return CallStatus::Failed;
  if (!std::strcmp(name, DBUS_ERROR_NO_REPLY) || !std::strcmp(name, DBUS_ERROR_TIMEOUT) ||
      !std::strcmp(name, DBUS_ERROR_TIMED_OUT)) {
    return CallStatus::TimedOut;
  }
  if (!std::strcmp(name, DBUS_ERROR_SERVICE_UNKNOWN) || !std::strcmp(name, DBUS_ERROR_NAME_HAS_NO_OWNER) ||
      !std::strcmp(name, DBUS_ERROR_DISCONNECTED) || !std::strcmp(name, DBUS_ERROR_NO_SERVER)) {
    return CallStatus::Gone;
  }
  if (!std::strcmp(name, DBUS_ERROR_UNKNOWN_OBJECT)) return CallStatus::NoObject;
  return CallStatus::Failed;
}

}  // namespace

int millisecondsLeft(Deadline deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<int64_t>(left.count(), 0, INT_MAX));
}

bool registerOnBus(DBusConnection* connection, Deadline deadline) {
  // Not dbus_bus_register: it waits 25 s for the answer, and before that
  // flushes without any bound, which lasts for ever when the daemon has
  // stopped before the connection's authentication is done.
  int leftMs = millisecondsLeft(deadline);
  if (leftMs <= 0) return false;
  DBusMessage* hello = methodCall(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello");
  if (!hello) return false;
  DBusPendingCall* call = nullptr;
  bool sent = dbus_connection_send_with_reply(connection, hello, &call, leftMs);
  dbus_message_unref(hello);
  if (!sent || !call) return false;
  Reply reply = Pending(call, connection, deadline).wait();
  const char* name = nullptr;
  return reply.ok() &&
         dbus_message_get_args(reply.message(), nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID) && name &&
         dbus_bus_set_unique_name(connection, name);
}

bool flushBy(DBusConnection* connection, Deadline deadline) {
  while (dbus_connection_has_messages_to_send(connection)) {
    int leftMs = millisecondsLeft(deadline);
    // Reads as well as writes, as dbus_connection_flush does: two peers
    // flushing to each other must not both wait for the other to read.
    if (leftMs <= 0 || !dbus_connection_read_write(connection, leftMs)) return false;
  }
  return true;
}

Reply::Reply(Reply&& other) noexcept : message_(other.message_), status_(other.status_) { other.message_ = nullptr; }

Reply& Reply::operator=(Reply&& other) noexcept {
  if (this != &other) {
    if (message_) dbus_message_unref(message_);
    message_ = other.message_;
    status_ = other.status_;
    other.message_ = nullptr;
  }
  return *this;
}

Reply::~Reply() {
  if (message_) dbus_message_unref(message_);
}

Pending& Pending::operator=(Pending&& other) noexcept {
  if (this != &other) {
    if (call_) dbus_pending_call_unref(call_);
    call_ = other.call_;
    connection_ = other.connection_;
    deadline_ = other.deadline_;
    expired_ = other.expired_;
    other.call_ = nullptr;
  }
  return *this;
}

Pending::~Pending() {
  if (call_) abandon(CallStatus::Gone);
}

Reply Pending::abandon(CallStatus status) {
  dbus_pending_call_cancel(call_);
  dbus_pending_call_unref(call_);
  call_ = nullptr;
  return Reply(nullptr, status);
}

Reply Pending::wait() {
  if (!call_) return Reply(nullptr, expired_ ? CallStatus::TimedOut : CallStatus::Gone);
  // Not dbus_pending_call_block: it counts the call's timeout from when the
  // wait begins, so a batch of calls to an application that stopped would
  // wait the timeout once per call.
  while (!dbus_pending_call_get_completed(call_)) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
    if (left.count() <= 0) return abandon(CallStatus::TimedOut);
    // Reads what came and hands replies to their calls; false once the
    // connection closed.
    if (!dbus_connection_read_write_dispatch(connection_, static_cast<int>(left.count()))) {
      if (!dbus_pending_call_get_completed(call_)) return abandon(CallStatus::Gone);
      break;
    }
  }
  DBusMessage* message = dbus_pending_call_steal_reply(call_);
  dbus_pending_call_unref(call_);
  call_ = nullptr;
  if (!message) return Reply(nullptr, CallStatus::Failed);
  if (dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_ERROR) {
    return Reply(message, statusOfError(dbus_message_get_error_name(message)));
  }
  return Reply(message, CallStatus::Ok);
}

DBusConnection* openConnection(const std::string& address, bool registered) {
  if (address.empty()) return nullptr;
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error);
  dbus_error_free(&error);
  if (!connection) return nullptr;
  // Set first: registering reads and dispatches, and a bus that goes away
  // meanwhile must never end the companion.
  dbus_connection_set_exit_on_disconnect(connection, FALSE);
  if (registered && !registerOnBus(connection, deadlineAfter(kRegisterBound))) {
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    return nullptr;
  }
  return connection;
}

std::unique_ptr<Bus> Bus::open(const std::string& address, bool registered) {
  DBusConnection* connection = openConnection(address, registered);
  return connection ? std::unique_ptr<Bus>(new Bus(connection)) : nullptr;
}

std::unique_ptr<Bus> Bus::session() {
  // Only a session named in the environment: without one, libdbus would
  // start a new bus of its own, which no application is on.
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return address ? open(address, true) : nullptr;
}

std::unique_ptr<Bus> Bus::peer(const std::string& address) {
  // Only a socket on this machine: an application must not send the
  // companion elsewhere.
  if (address.rfind("unix:", 0) != 0) return nullptr;
  return open(address, false);
}

Bus::~Bus() {
  dbus_connection_close(connection_);
  dbus_connection_unref(connection_);
}

bool Bus::connected() const { return dbus_connection_get_is_connected(connection_); }

Pending Bus::send(DBusMessage* message, int timeoutMs) {
  if (!message) return Pending();
  DBusPendingCall* call = nullptr;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool sent = dbus_connection_send_with_reply(connection_, message, &call, timeoutMs);
  dbus_message_unref(message);
  ++callsSent_;
  return sent && call ? Pending(call, connection_, deadline) : Pending();
}

void Bus::drain() {
  // Only NameAcquired and the like arrive unasked; reading them keeps the
  // queue empty.
  dbus_connection_read_write(connection_, 0);
  while (DBusMessage* message = dbus_connection_pop_message(connection_)) dbus_message_unref(message);
}

}  // namespace tarnwick::dbus
