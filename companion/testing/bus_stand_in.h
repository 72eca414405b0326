#pragma once
// A service of a test's own on a bus: a private connection that owns the
// names given, and a thread that hands each method call to the test and
// lets it send what it holds back between reads. Declare it after what the
// handlers use, so that its thread stops before those go.

#include <dbus/dbus.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace tarnwick::testing {

// One connection and its serving thread, for a stand-in of a desktop service.
class BusStandIn {
 public:
  using Answer = std::function<void(DBusConnection*, DBusMessage* call)>;
  using Tick = std::function<void(DBusConnection*)>;

  // answer runs for each method call, tick after each read; both on the
  // thread, which starts only when every name was had.
  BusStandIn(const std::string& address, std::vector<const char*> names, Answer answer, Tick tick = {})
      : answer_(std::move(answer)), tick_(std::move(tick)) {
    connection_ = dbus_connection_open_private(address.c_str(), nullptr);
    if (!connection_ || !dbus_bus_register(connection_, nullptr)) return;
    for (const char* name : names) {
      if (dbus_bus_request_name(connection_, name, DBUS_NAME_FLAG_DO_NOT_QUEUE, nullptr) !=
          DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
        return;
      }
    }
    ready_ = true;
    thread_ = std::thread([this] { run(); });
  }
  ~BusStandIn() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    if (!connection_) return;
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
  }
  BusStandIn(const BusStandIn&) = delete;
  BusStandIn& operator=(const BusStandIn&) = delete;

  bool ready() const { return ready_; }

 private:
  void run() {
    while (!stopping_) {
      dbus_connection_read_write(connection_, 10);
      while (DBusMessage* call = dbus_connection_pop_message(connection_)) {
        if (dbus_message_get_type(call) == DBUS_MESSAGE_TYPE_METHOD_CALL) answer_(connection_, call);
        dbus_message_unref(call);
      }
      if (tick_) tick_(connection_);
      dbus_connection_flush(connection_);
    }
  }

  Answer answer_;
  Tick tick_;
  DBusConnection* connection_ = nullptr;
  bool ready_ = false;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace tarnwick::testing
