#pragma once
// A private connection to a D-Bus bus or peer, and method calls on it that
// each wait at most their own time. Calls can be sent in a batch and their
// replies collected after, so that asking an application many small
// questions costs one wait rather than one per question.

#include <dbus/dbus.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace tarnwick::dbus {

// The moment a wait gives up.
using Deadline = std::chrono::steady_clock::time_point;
// The deadline that far from now.
inline Deadline deadlineAfter(std::chrono::milliseconds span) { return std::chrono::steady_clock::now() + span; }
// Whole milliseconds left before the deadline; 0 once it has passed.
int millisecondsLeft(Deadline deadline);

// How long saying hello to a bus may take: the daemon answers at once, and
// one that has stopped must not hold the companion (libdbus's own wait is
// 25 s, and for ever while the connection is still authenticating).
inline constexpr std::chrono::milliseconds kRegisterBound{2000};

// How a call ended.
enum class CallStatus { Ok, TimedOut, Gone, NoObject, Failed };

// A call's reply message (owned), or how it failed.
class Reply {
 public:
  Reply() = default;
  Reply(DBusMessage* message, CallStatus status) : message_(message), status_(status) {}
  Reply(Reply&& other) noexcept;
  Reply& operator=(Reply&& other) noexcept;
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  ~Reply();

  bool ok() const { return status_ == CallStatus::Ok; }
  CallStatus status() const { return status_; }
  DBusMessage* message() const { return message_; }

 private:
  DBusMessage* message_ = nullptr;
  CallStatus status_ = CallStatus::Failed;
};

// A call sent and not yet answered, with the moment it gives up.
class Pending {
 public:
  Pending() = default;
  Pending(DBusPendingCall* call, DBusConnection* connection, Deadline deadline)
      : call_(call), connection_(connection), deadline_(deadline) {}
  Pending(Pending&& other) noexcept
      : call_(other.call_), connection_(other.connection_), deadline_(other.deadline_), expired_(other.expired_) {
    other.call_ = nullptr;
  }
  Pending& operator=(Pending&& other) noexcept;
  Pending(const Pending&) = delete;
  Pending& operator=(const Pending&) = delete;
  ~Pending();
  // A call not sent, since its answer could not come in time.
  static Pending expired() {
    Pending pending;
    pending.expired_ = true;
    return pending;
  }
  // Waits for the answer until the call's deadline, counted from when it
  // was sent (so a batch sent together gives up together); a pending call
  // answers once.
  Reply wait();

 private:
  // Cancels the call: no answer will be read.
  Reply abandon(CallStatus status);

  DBusPendingCall* call_ = nullptr;
  DBusConnection* connection_ = nullptr;
  Deadline deadline_{};
  bool expired_ = false;
};

// One private connection to a bus.
class Bus {
 public:
  // The session bus named by DBUS_SESSION_BUS_ADDRESS; nothing without one.
  static std::unique_ptr<Bus> session();
  // The bus at that address, registered on it; nothing when it cannot be
  // reached or does not answer the Hello in time.
  static std::unique_ptr<Bus> open(const std::string& address) { return open(address, true); }
  // A direct connection to one application at that address (no bus
  // between: half the messages and no daemon in the way).
  static std::unique_ptr<Bus> peer(const std::string& address);
  ~Bus();
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;

  bool connected() const;
  // Sends the message (taking it); the reply arrives within timeoutMs.
  Pending send(DBusMessage* message, int timeoutMs);
  Reply call(DBusMessage* message, int timeoutMs) { return send(message, timeoutMs).wait(); }
  // Handles whatever the bus sent unasked, so that nothing piles up.
  void drain();
  // Method calls sent since the connection was made.
  uint64_t callsSent() const { return callsSent_; }

 private:
  explicit Bus(DBusConnection* connection) : connection_(connection) {}
  static std::unique_ptr<Bus> open(const std::string& address, bool registered);

  DBusConnection* connection_;
  uint64_t callsSent_ = 0;
};

// Registers a new connection with its bus (the Hello call, as
// dbus_bus_register) unless the answer has not come by the deadline.
bool registerOnBus(DBusConnection* connection, Deadline deadline);
// A private connection to the bus at the address, which a bus that goes
// away never ends the process through, registered within kRegisterBound
// when asked; nothing when it cannot be had. The caller owns it.
DBusConnection* openConnection(const std::string& address, bool registered = true);
// Writes what the connection has queued, giving up at the deadline (a peer
// that stops reading fills the socket, and dbus_connection_flush then waits
// for ever); whether all of it went. What is left goes with later I/O.
bool flushBy(DBusConnection* connection, Deadline deadline);

}  // namespace tarnwick::dbus
