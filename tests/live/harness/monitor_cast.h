#pragma once
// A screen cast of one monitor, by its connector, that a test starts itself
// with libdbus (nothing shared with the companion's sessions): a session of
// mutter's remote desktop with a screen-cast session tied to it, recording
// the monitor without the cursor. The same session moves the pointer over that monitor.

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
  // The last call's D-Bus error.
  const std::string& error() const { return error_; }
  // Moves the pointer to the point of the cast's monitor, in its pixels.
  bool movePointerTo(double x, double y);

 private:
  MonitorCast() = default;
  bool open(const std::string& busAddress, const std::string& connector);
  // Records the monitor in a screen-cast session of the remote-desktop one.
  bool record(const std::string& connector);
  bool awaitNode();

  DBusConnection* bus_ = nullptr;
  std::string session_, stream_, error_;
  uint32_t node_ = 0;
};

}  // namespace tarnwick::live
