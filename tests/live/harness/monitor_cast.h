#pragma once
// A screen cast of one monitor, by its connector, that a test starts itself
// with libdbus (nothing shared with the companion's sessions): a session of
// mutter's remote desktop with a screen-cast session tied to it, recording
// the monitor without the cursor. The same session moves the pointer.

#include <cstdint>
#include <memory>
#include <string>

struct DBusConnection;

namespace tarnwick::live {

class MonitorCast {
 public:
  // Starts the cast of the connector ("Meta-1") on the session bus at the
  // address and waits for its PipeWire node; nothing, with the reason in
  // `error`, when a step fails or no node comes in time.
  static std::unique_ptr<MonitorCast> start(const std::string& busAddress, const std::string& connector,
                                            std::string& error);
  // Stops the session, and the cast with it.
  ~MonitorCast();
  MonitorCast(const MonitorCast&) = delete;
  MonitorCast& operator=(const MonitorCast&) = delete;

  uint32_t nodeId() const { return node_; }
  // Moves the pointer by the amounts in layout units; mutter keeps it on
  // the monitors.
  bool movePointerBy(double dx, double dy);

 private:
  MonitorCast() = default;
  bool open(const std::string& busAddress, const std::string& connector);
  bool awaitNode();

  DBusConnection* bus_ = nullptr;
  std::string session_, stream_, error_;
  uint32_t node_ = 0;
};

}  // namespace tarnwick::live
