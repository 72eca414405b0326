#pragma once
// The companion's remote-desktop session with mutter: a RemoteDesktop
// session and its linked ScreenCast session recording each monitor (the
// primary one with the cursor), started once and kept for the
// companion's lifetime. Input and the clipboard go through it; each
// monitor's stream places the pointer on that monitor, and the primary
// one's PipeWire node is what the capture reads. Only that stream is ever
// read: the others cost nothing.
// When gnome-shell goes away the session is gone: calls answer failure,
// and a later call makes a new session once the service is back.
//
//   std::unique_ptr<MutterSession> session = MutterSession::open();
//   // null: no session bus
//   if (session->ensure()) session->notifyKeycode(30, true);  // KEY_A

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "companion/platform/geometry.h"
#include "companion/platform/gnome/mutter/monitor_layout.h"
#include "companion/platform/gnome/mutter/session_clipboard.h"
#include "companion/platform/gnome/mutter/session_thread.h"

namespace tarnwick::mutter {

// The most a call waits for a session to be made (both attempts, every
// step): a new one is ready in well under a second; mutter's stalls under
// load last a few hundred milliseconds a call.
inline constexpr std::chrono::milliseconds kEnsureBound{8000};

// The session, served by a thread of its own; every public call is made on
// the request thread and waits a bounded time.
class MutterSession {
 public:
  // Connects to the session bus (at the address, or the environment's);
  // nothing when there is none. No session is made until the first call
  // that needs one.
  static std::unique_ptr<MutterSession> open(const std::string& busAddress = {});
  // Stops the thread; closing the connection ends the session.
  ~MutterSession();

  // Whether a session runs, making one when mutter's service is there
  // (within kEnsureBound; a failed attempt is not repeated for a second).
  // Without PipeWire mutter starts no screen cast: the session then has
  // none (keys only: the pointer cannot be placed), and the next call that
  // needs the cast (no more than once a second) makes a whole session in
  // its place.
  bool ensure();
  // The screen-cast stream's PipeWire node, waiting a little for mutter to
  // announce it; nothing without a session.
  std::optional<uint32_t> pipewireNode();
  // The stream of this node ended or its daemon cannot be reached. Mutter
  // 48 keeps a session whose PipeWire daemon went away (43 closes it), and
  // a daemon started again knows none of its nodes: the session is dropped
  // when this is still its cast's node, and the next call that needs the
  // cast makes a whole new one.
  void castEnded(uint32_t node);
  // The primary monitor's stream's object path.
  std::optional<std::string> streamPath() const;
  // Mutter's monitors, read again after it announced a change; nothing
  // when its display configuration does not answer.
  std::optional<MonitorLayout> monitorLayout();
  // Whether the pointer can be placed: a session with its cast runs (one
  // is made when it can be).
  bool ensurePointer() { return ensureWith(true); }

  // Input on the running session; each true when mutter took it (false,
  // and nothing posted, without a session).
  bool notifyKeycode(uint32_t evdevCode, bool down);
  bool notifyButton(int32_t button, bool down);
  // A point of the layout, sent on the stream of the monitor holding it.
  bool notifyMotionAbsolute(Point point);
  bool notifyAxis(double dx, double dy, uint32_t flags);
  // Milliseconds since the last input of any device (ours included), from
  // mutter's idle monitor; nothing when it does not answer.
  std::optional<uint64_t> idleTimeMs();

  // The selection's items, read afresh; nothing when the clipboard is
  // unavailable or the owner stalls.
  SelectionItems readSelection();
  // Owns the selection with the item's types; whether mutter took it.
  bool setSelection(PasteboardItem item);

 private:
  // What a running session consists of (session thread only).
  struct Live {
    std::string session;     // RemoteDesktop session object
    std::string screenCast;  // ScreenCast session object
    std::string stream;      // the primary monitor's stream; empty without a cast
    // Each recorded monitor's connector and stream (the primary's too).
    std::vector<std::pair<std::string, std::string>> streams;
  };

  explicit MutterSession(std::unique_ptr<SessionThread> thread);
  bool ensureWith(bool cast);
  bool ensureLive(bool cast);
  bool create(bool cast);
  bool addCast();
  // Records the monitor with the cursor mode given; the first one recorded
  // is the primary monitor, whose stream the capture reads.
  bool recordMonitor(const std::string& connector, uint32_t cursorMode);
  // The layout, read afresh once it changed (session thread).
  const std::optional<MonitorLayout>& layout();
  // Whether the session's streams are still one for each monitor.
  bool streamsMatchMonitors();
  // The stream and the point on it for a point of the layout.
  std::optional<std::pair<std::string, Point>> streamFor(Point point);
  bool serviceThere();
  void wakeDevices(const std::string& session);
  // Drops the session when mutter no longer has its cast's stream object;
  // whether it did.
  bool dropIfStreamGone(const std::string& stream);
  bool ownStream(const std::string& stream) const;
  void drop();
  void signal(DBusMessage* message);
  bool notify(const char* member, std::function<bool(DBusMessage*)> arguments);
  // The same on the session thread.
  bool notifyNow(const char* member, const std::function<bool(DBusMessage*)>& arguments);

  std::unique_ptr<SessionThread> thread_;
  SessionClipboard clipboard_;
  std::optional<Live> live_;
  std::chrono::steady_clock::time_point retryAfter_{};
  std::optional<MonitorLayout> layout_;
  bool layoutStale_ = true;
  // Read by the request thread without a round trip.
  mutable std::mutex sharedMutex_;
  std::condition_variable nodeArrived_;
  std::optional<std::string> stream_;
  std::optional<uint32_t> node_;
};

}  // namespace tarnwick::mutter
