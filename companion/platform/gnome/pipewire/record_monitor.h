#pragma once
// A screen cast of the primary monitor for tests and benchmarks that need a
// stream of their own: a mutter session of this process, made the way the
// companion makes its own (a remote-desktop session, a screen-cast session
// tied to it, RecordMonitor with the cursor as metadata). The cast lasts as
// long as this object.

#include <cstdint>
#include <memory>
#include <string>

#include "companion/platform/gnome/mutter/mutter_session.h"

namespace tarnwick::pipewire {

// One running screen cast and the session that owns it.
class RecordMonitor {
 public:
  // Starts the cast on the bus of DBUS_SESSION_BUS_ADDRESS; nothing, with
  // the reason in `error`, when there is no bus, no session can be made or
  // the node id does not come within a few seconds.
  static std::unique_ptr<RecordMonitor> start(std::string& error);

  uint32_t nodeId() const { return nodeId_; }
  // The session, for input, which must come from the client that owns the
  // cast.
  mutter::MutterSession& session() { return *session_; }

 private:
  RecordMonitor(std::unique_ptr<mutter::MutterSession> session, uint32_t nodeId)
      : session_(std::move(session)), nodeId_(nodeId) {}

  std::unique_ptr<mutter::MutterSession> session_;
  uint32_t nodeId_;
};

}  // namespace tarnwick::pipewire
