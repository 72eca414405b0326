#pragma once
// A screen cast of the whole monitor, started over the session bus the way
// the desktop does it (a remote-desktop session, a screen-cast session tied
// to it, RecordMonitor with the cursor as metadata), for tests and
// benchmarks that need a stream of their own. The cast lasts as long as
// this object's bus connection.

#include <dbus/dbus.h>

#include <cstdint>
#include <memory>
#include <string>

namespace tarnwick::pipewire {

// One running screen cast and the connection that owns it.
class RecordMonitor {
 public:
  // Starts the cast on the bus of DBUS_SESSION_BUS_ADDRESS; nothing, with
  // the reason in `error`, when a step fails or the node id does not come
  // within a few seconds.
  static std::unique_ptr<RecordMonitor> start(std::string& error);
  ~RecordMonitor();
  RecordMonitor(const RecordMonitor&) = delete;
  RecordMonitor& operator=(const RecordMonitor&) = delete;

  uint32_t nodeId() const { return nodeId_; }
  // The connection, the remote-desktop session and the stream, for input
  // calls, which must come from the same client.
  DBusConnection* connection() const { return connection_; }
  const std::string& remoteDesktopSession() const { return remoteDesktopSession_; }
  const std::string& streamPath() const { return stream_; }

 private:
  explicit RecordMonitor(DBusConnection* connection) : connection_(connection) {}

  DBusConnection* connection_;
  std::string remoteDesktopSession_;
  std::string stream_;
  uint32_t nodeId_ = 0;
};

}  // namespace tarnwick::pipewire
