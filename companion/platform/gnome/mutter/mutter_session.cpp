#include "companion/platform/gnome/mutter/mutter_session.h"

#include <cstring>

namespace tarnwick::mutter {
namespace {

using std::chrono::milliseconds;

// An input call or a question: mutter answers in a few milliseconds, but
// stalls of a few hundred were seen on a loaded machine.
constexpr int kCallMs = 1000;
constexpr int kCreateCallMs = 1000;      // each call that makes the session
constexpr int kStartMs = 3000;           // starting it (the stream comes up)
constexpr int kNameCheckMs = 200;
constexpr milliseconds kRetryPause{1000};  // after a failed attempt
constexpr milliseconds kNodeWait{1000};
constexpr milliseconds kDeviceSettle{100};
// Reads wait for one read; writes for the call and a transfer served first.
constexpr milliseconds kReadSpan = kSelectionReadBound + milliseconds(1000);
constexpr milliseconds kWriteSpan = kTransferStepBound + milliseconds(1000);

constexpr uint32_t kLeftShiftCode = 42;
constexpr uint32_t kCursorModeHidden = 0;
constexpr uint32_t kCursorModeEmbedded = 1;
constexpr uint32_t kCursorModeMetadata = 2;

bool is(DBusMessage* message, const char* interface, const char* member) {
  return dbus_message_is_signal(message, interface, member);
}

bool pathIs(DBusMessage* message, const std::string& path) {
  const char* p = dbus_message_get_path(message);
  return p && path == p;
}

// Whether a failed call says the session object no longer exists.
bool sessionGone(const dbus::Reply& reply) {
  if (reply.status() == dbus::CallStatus::Gone || reply.status() == dbus::CallStatus::NoObject) return true;
  const char* error = reply.message() ? dbus_message_get_error_name(reply.message()) : nullptr;
  return error && (!std::strcmp(error, DBUS_ERROR_UNKNOWN_METHOD) || !std::strcmp(error, DBUS_ERROR_UNKNOWN_INTERFACE));
}

}  // namespace

std::unique_ptr<MutterSession> MutterSession::open(const std::string& busAddress) {
  std::unique_ptr<SessionThread> thread = SessionThread::open(busAddress);
  if (!thread) return nullptr;
  std::unique_ptr<MutterSession> session(new MutterSession(std::move(thread)));
  SessionThread& t = *session->thread_;
  t.addMatch(std::string("type='signal',sender='") + kRemoteDesktopName + "',interface='" + kRemoteDesktopSession + "'");
  t.addMatch(std::string("type='signal',sender='") + kScreenCastName + "',interface='" + kScreenCastStream + "'");
  t.addMatch(std::string("type='signal',sender='") + kScreenCastName + "',interface='" + kScreenCastSession + "'");
  t.addMatch(std::string("type='signal',sender='org.freedesktop.DBus',member='NameOwnerChanged',arg0='") +
             kRemoteDesktopName + "'");
  t.addMatch(std::string("type='signal',sender='") + kDisplayConfigName + "',interface='" + kDisplayConfigName +
             "',member='MonitorsChanged'");
  MutterSession* self = session.get();
  t.onSignal([self](DBusMessage* message) { self->signal(message); });
  t.start();
  return session;
}

MutterSession::MutterSession(std::unique_ptr<SessionThread> thread) : thread_(std::move(thread)), clipboard_(*thread_) {}

MutterSession::~MutterSession() {
  // The thread goes first: no job may touch what follows.
  thread_.reset();
}

bool MutterSession::ensure() { return ensureWith(false); }

bool MutterSession::ensureWith(bool cast) {
  // Every step (a session without a cast may be made after one with it
  // failed) keeps its own bound and ends by this one deadline.
  return thread_->askBy<bool>([this, cast] { return ensureLive(cast); }, dbus::deadlineAfter(kEnsureBound), false);
}

std::optional<uint32_t> MutterSession::pipewireNode() {
  if (!ensureWith(true)) return std::nullopt;
  std::unique_lock lock(sharedMutex_);
  nodeArrived_.wait_for(lock, kNodeWait, [&] { return node_.has_value() || !stream_; });
  return node_;
}

void MutterSession::castEnded(uint32_t node) {
  auto job = [this, node] {
    bool current = false;
    {
      std::lock_guard lock(sharedMutex_);
      current = node_ == node;
    }
    if (live_ && current) drop();
    return true;
  };
  thread_->ask<bool>(job, dbus::deadlineAfter(milliseconds(kCallMs)), false);
}

std::optional<std::string> MutterSession::streamPath() const {
  std::lock_guard lock(sharedMutex_);
  return stream_;
}

bool MutterSession::notifyKeycode(uint32_t evdevCode, bool down) {
  return notify("NotifyKeyboardKeycode", [=](DBusMessage* m) {
    dbus_bool_t state = down;
    return dbus_message_append_args(m, DBUS_TYPE_UINT32, &evdevCode, DBUS_TYPE_BOOLEAN, &state, DBUS_TYPE_INVALID);
  });
}

bool MutterSession::notifyButton(int32_t button, bool down) {
  return notify("NotifyPointerButton", [=](DBusMessage* m) {
    dbus_bool_t state = down;
    return dbus_message_append_args(m, DBUS_TYPE_INT32, &button, DBUS_TYPE_BOOLEAN, &state, DBUS_TYPE_INVALID);
  });
}

std::optional<MonitorLayout> MutterSession::monitorLayout() {
  return thread_->ask<std::optional<MonitorLayout>>([this] { return layout(); },
                                                    dbus::deadlineAfter(milliseconds(kCallMs)), std::nullopt);
}

const std::optional<MonitorLayout>& MutterSession::layout() {
  if (layout_ && !layoutStale_) return layout_;
  DBusMessage* ask = dbus::methodCall(kDisplayConfigName, kDisplayConfigPath, kDisplayConfigName, "GetCurrentState");
  dbus::Reply reply = thread_->call(ask, kCallMs);
  // A layout that cannot be read now is asked for again next time.
  if (std::optional<MonitorLayout> read = reply.ok() ? readMonitorLayout(reply.message()) : std::nullopt) {
    layout_ = std::move(read);
    layoutStale_ = false;
  }
  return layout_;
}

bool MutterSession::notifyMotionAbsolute(Point point) {
  // Mutter 48 forgets a cast's stream when PipeWire goes away and keeps the
  // session: the motion is refused and the stream's object is gone. Then a
  // whole session is made and the motion, which moved nothing, goes once
  // more on its cast.
  using Sent = std::pair<bool, std::string>;  // taken, and on which stream
  for (int attempt = 0;; ++attempt) {
    auto job = [this, point]() -> Sent {
      std::optional<std::pair<std::string, Point>> target = live_ ? streamFor(point) : std::nullopt;
      if (!target) return {false, ""};
      bool taken = notifyNow("NotifyPointerMotionAbsolute", [&target](DBusMessage* m) {
        const char* path = target->first.c_str();
        return dbus_message_append_args(m, DBUS_TYPE_STRING, &path, DBUS_TYPE_DOUBLE, &target->second.x,
                                        DBUS_TYPE_DOUBLE, &target->second.y, DBUS_TYPE_INVALID);
      });
      return {taken, target->first};
    };
    // The layout may be read first: two calls' time.
    auto [taken, stream] = thread_->ask<Sent>(job, dbus::deadlineAfter(milliseconds(2 * kCallMs)), Sent{false, ""});
    if (taken || attempt > 0 || stream.empty() || !dropIfStreamGone(stream) || !ensurePointer()) return taken;
  }
}

std::optional<std::pair<std::string, Point>> MutterSession::streamFor(Point point) {
  if (live_->stream.empty()) return std::nullopt;
  const std::optional<MonitorLayout>& monitors = layout();
  const LogicalMonitor* on = monitors ? monitors->holding(point) : nullptr;
  const LogicalMonitor* primary = monitors ? monitors->primary() : nullptr;
  // Without a layout the one stream is mutter's primary monitor, taken to
  // start at the layout's origin.
  if (!on || !primary) return std::pair{live_->stream, point};
  for (const auto& [connector, stream] : live_->streams) {
    if (connector == on->connector) return std::pair{stream, monitors->streamPoint(*on, point)};
  }
  // A monitor with no stream of its own (it came after the session):
  // mutter places a point off the primary monitor's stream all the same.
  return std::pair{live_->stream, monitors->streamPoint(*primary, point)};
}

bool MutterSession::ownStream(const std::string& stream) const {
  if (!live_) return false;
  if (live_->stream == stream) return true;
  for (const auto& [connector, path] : live_->streams) {
    if (path == stream) return true;
  }
  return false;
}

bool MutterSession::dropIfStreamGone(const std::string& stream) {
  auto job = [this, stream] {
    if (!ownStream(stream)) return false;
    DBusMessage* check = dbus::methodCall(kScreenCastName, stream, "org.freedesktop.DBus.Properties", "GetAll");
    const char* interface = kScreenCastStream;
    if (check) dbus_message_append_args(check, DBUS_TYPE_STRING, &interface, DBUS_TYPE_INVALID);
    dbus::Reply reply = thread_->call(check, kCallMs);
    if (reply.ok() || !sessionGone(reply)) return false;
    drop();
    return true;
  };
  return thread_->ask<bool>(job, dbus::deadlineAfter(milliseconds(kCallMs)), false);
}

bool MutterSession::notifyAxis(double dx, double dy, uint32_t flags) {
  return notify("NotifyPointerAxis", [=](DBusMessage* m) {
    return dbus_message_append_args(m, DBUS_TYPE_DOUBLE, &dx, DBUS_TYPE_DOUBLE, &dy, DBUS_TYPE_UINT32, &flags,
                                    DBUS_TYPE_INVALID);
  });
}

std::optional<uint64_t> MutterSession::idleTimeMs() {
  auto job = [this]() -> std::optional<uint64_t> {
    DBusMessage* message = dbus::methodCall("org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
                                      "org.gnome.Mutter.IdleMonitor", "GetIdletime");
    dbus::Reply reply = thread_->call(message, kCallMs);
    return reply.ok() ? dbus::readUint64(reply.message()) : std::nullopt;
  };
  return thread_->ask<std::optional<uint64_t>>(job, dbus::deadlineAfter(milliseconds(kCallMs)), std::nullopt);
}

SelectionItems MutterSession::readSelection() {
  if (!ensure()) return std::nullopt;
  auto job = [this]() -> SelectionItems {
    // Mutter sends its signals in order before the answer to a call: after
    // a ping, every selection change announced before the read is in, and
    // handled before the offered types are read.
    DBusMessage* ping = dbus::methodCall(kRemoteDesktopName, kRemoteDesktopPath, "org.freedesktop.DBus.Peer", "Ping");
    thread_->call(ping, kCallMs);
    thread_->handleSignals();
    return live_ ? clipboard_.read(live_->session) : std::nullopt;
  };
  return thread_->ask<SelectionItems>(job, dbus::deadlineAfter(kReadSpan), std::nullopt);
}

bool MutterSession::setSelection(PasteboardItem item) {
  if (!ensure()) return false;
  auto job = [this, item = std::move(item)]() mutable { return live_ && clipboard_.own(live_->session, std::move(item)); };
  return thread_->ask<bool>(job, dbus::deadlineAfter(kWriteSpan), false);
}

bool MutterSession::notify(const char* member, std::function<bool(DBusMessage*)> arguments) {
  auto job = [this, member, arguments = std::move(arguments)] { return notifyNow(member, arguments); };
  return thread_->ask<bool>(job, dbus::deadlineAfter(milliseconds(kCallMs)), false);
}

bool MutterSession::notifyNow(const char* member, const std::function<bool(DBusMessage*)>& arguments) {
  if (!live_) return false;
  DBusMessage* message = dbus::methodCall(kRemoteDesktopName, live_->session, kRemoteDesktopSession, member);
  if (!message || !arguments(message)) {
    if (message) dbus_message_unref(message);
    return false;
  }
  dbus::Reply reply = thread_->call(message, kCallMs);
  if (!reply.ok() && sessionGone(reply)) drop();
  return reply.ok();
}

bool MutterSession::ensureLive(bool cast) {
  // A monitor added or removed since the session was made: a new one
  // records the monitors there are now.
  if (live_ && !live_->stream.empty() && !streamsMatchMonitors()) drop();
  if (live_ && (!cast || !live_->stream.empty())) return true;
  if (std::chrono::steady_clock::now() < retryAfter_ || !thread_->connected()) return false;
  // A session without a cast (PipeWire was gone) makes way for a whole one.
  drop();
  if (serviceThere()) {
    if (create(true)) return true;
    drop();
    // Mutter starts no cast without PipeWire; input needs none.
    if (create(false)) {
      retryAfter_ = std::chrono::steady_clock::now() + kRetryPause;
      return !cast;
    }
  }
  drop();
  retryAfter_ = std::chrono::steady_clock::now() + kRetryPause;
  return false;
}

bool MutterSession::serviceThere() {
  DBusMessage* message = dbus::methodCall(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "NameHasOwner");
  dbus::Reply reply = thread_->call(dbus::withString(message, kRemoteDesktopName), kNameCheckMs);
  return reply.ok() && dbus::readBool(reply.message()).value_or(false);
}

bool MutterSession::create(bool cast) {
  Live live;
  dbus::Reply made = thread_->call(dbus::methodCall(kRemoteDesktopName, kRemoteDesktopPath, kRemoteDesktopName, "CreateSession"),
                                    kCreateCallMs);
  std::optional<std::string> session = made.ok() ? dbus::readObjectPath(made.message()) : std::nullopt;
  if (!session) return false;
  live.session = *session;
  // From here on a failure must stop what was made.
  live_ = live;
  if (cast && !addCast()) return false;
  if (!thread_->call(dbus::methodCall(kRemoteDesktopName, live.session, kRemoteDesktopSession, "Start"), kStartMs).ok()) {
    return false;
  }
  clipboard_.reset();
  clipboard_.enable(live.session);
  wakeDevices(live.session);
  return true;
}

bool MutterSession::addCast() {
  const std::string session = live_->session;
  DBusMessage* get = dbus::propertyGet(kRemoteDesktopName, session, kRemoteDesktopSession, "SessionId");
  dbus::Reply idReply = thread_->call(get, kCreateCallMs);
  std::optional<std::string> id = idReply.ok() ? dbus::readVariantString(idReply.message()) : std::nullopt;
  if (!id) return false;

  DBusMessage* cast = dbus::methodCall(kScreenCastName, kScreenCastPath, kScreenCastName, "CreateSession");
  if (!dbus::appendOptions(cast, {dbus::Option::string("remote-desktop-session-id", *id)})) return false;
  dbus::Reply castReply = thread_->call(cast, kCreateCallMs);
  std::optional<std::string> castPath = castReply.ok() ? dbus::readObjectPath(castReply.message()) : std::nullopt;
  if (!castPath) return false;
  live_->screenCast = *castPath;

  const std::optional<MonitorLayout>& monitors = layout();
  const LogicalMonitor* primary = monitors ? monitors->primary() : nullptr;
  // The cursor comes as metadata, drawn in only when a capture asks for
  // it. With several monitors mutter 48 starves such a stream: every frame
  // of a view records a cursor-only frame first, and the full frame that
  // follows is dropped as too early, forever. There mutter draws the
  // cursor into the frames itself.
  uint32_t cursor = monitors && monitors->monitors.size() > 1 ? kCursorModeEmbedded : kCursorModeMetadata;
  // Without a layout, mutter's primary monitor (an empty connector).
  if (!recordMonitor(primary ? primary->connector : "", cursor)) return false;
  if (!primary) return true;
  // The others place the pointer only: one that cannot be recorded leaves
  // its points to the primary monitor's stream.
  for (const LogicalMonitor& m : monitors->monitors) {
    if (m.connector != primary->connector) recordMonitor(m.connector, kCursorModeHidden);
  }
  return true;
}

bool MutterSession::recordMonitor(const std::string& connector, uint32_t cursor) {
  const bool primary = live_->streams.empty();  // the first one recorded
  DBusMessage* record = dbus::methodCall(kScreenCastName, live_->screenCast, kScreenCastSession, "RecordMonitor");
  const char* name = connector.c_str();
  if (record) dbus_message_append_args(record, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
  if (!dbus::appendOptions(record, {dbus::Option::uint32("cursor-mode", cursor)})) return false;
  dbus::Reply streamReply = thread_->call(record, kCreateCallMs);
  std::optional<std::string> stream = streamReply.ok() ? dbus::readObjectPath(streamReply.message()) : std::nullopt;
  if (!stream) return false;
  live_->streams.emplace_back(connector, *stream);
  if (!primary) return true;
  live_->stream = *stream;
  std::lock_guard lock(sharedMutex_);
  stream_ = *stream;
  node_.reset();
  return true;
}

bool MutterSession::streamsMatchMonitors() {
  if (!layoutStale_) return true;
  const std::optional<MonitorLayout>& monitors = layout();
  if (!monitors || layoutStale_) return true;  // cannot tell: keep what works
  const LogicalMonitor* primary = monitors->primary();
  if (!primary || live_->streams.empty() || live_->streams.front().first != primary->connector) return false;
  if (live_->streams.size() != monitors->monitors.size()) return false;
  for (const LogicalMonitor& m : monitors->monitors) {
    bool recorded = false;
    for (const auto& [connector, stream] : live_->streams) recorded = recorded || connector == m.connector;
    if (!recorded) return false;
  }
  return true;
}

void MutterSession::wakeDevices(const std::string& session) {
  // The seat gains a keyboard with the session's first key, and a pointer
  // with its first motion, and those are lost: a throwaway stroke of Shift
  // and a nudge of the pointer take their place. Clients then bind the new
  // devices, and input sent before they have is lost to them too.
  for (dbus_bool_t down : {TRUE, FALSE}) {
    DBusMessage* key = dbus::methodCall(kRemoteDesktopName, session, kRemoteDesktopSession, "NotifyKeyboardKeycode");
    if (key) dbus_message_append_args(key, DBUS_TYPE_UINT32, &kLeftShiftCode, DBUS_TYPE_BOOLEAN, &down, DBUS_TYPE_INVALID);
    thread_->call(key, kCallMs);
  }
  for (double dx : {1.0, -1.0}) {
    DBusMessage* move = dbus::methodCall(kRemoteDesktopName, session, kRemoteDesktopSession, "NotifyPointerMotionRelative");
    double dy = 0;
    if (move) dbus_message_append_args(move, DBUS_TYPE_DOUBLE, &dx, DBUS_TYPE_DOUBLE, &dy, DBUS_TYPE_INVALID);
    thread_->call(move, kCallMs);
  }
  thread_->pause(kDeviceSettle);
}

void MutterSession::drop() {
  if (live_ && thread_->connected()) {
    // Stopping a session that may already be gone: no answer is awaited.
    DBusMessage* stop = dbus::methodCall(kRemoteDesktopName, live_->session, kRemoteDesktopSession, "Stop");
    thread_->send(stop);
  }
  live_.reset();
  clipboard_.reset();
  std::lock_guard lock(sharedMutex_);
  stream_.reset();
  node_.reset();
  nodeArrived_.notify_all();
}

void MutterSession::signal(DBusMessage* message) {
  if (is(message, kDisplayConfigName, "MonitorsChanged")) {
    layoutStale_ = true;
    return;
  }
  if (is(message, "org.freedesktop.DBus", "NameOwnerChanged")) {
    // Mutter went away or came back: whatever session we had is gone, and
    // its monitors may be others.
    layoutStale_ = true;
    if (live_) {
      live_.reset();
      drop();
    }
    return;
  }
  if (!live_) return;
  if ((is(message, kRemoteDesktopSession, "Closed") && pathIs(message, live_->session)) ||
      (is(message, kScreenCastSession, "Closed") && pathIs(message, live_->screenCast))) {
    live_.reset();
    drop();
  } else if (is(message, kScreenCastStream, "PipeWireStreamAdded") && pathIs(message, live_->stream)) {
    std::lock_guard lock(sharedMutex_);
    node_ = dbus::readUint(message);
    nodeArrived_.notify_all();
  } else if (is(message, kRemoteDesktopSession, "SelectionOwnerChanged") && pathIs(message, live_->session)) {
    if (std::optional<OwnerChange> change = readOwnerChange(message)) clipboard_.ownerChanged(*change);
  } else if (is(message, kRemoteDesktopSession, "SelectionTransfer") && pathIs(message, live_->session)) {
    if (auto transfer = readTransfer(message)) clipboard_.transfer(live_->session, transfer->first, transfer->second);
  }
}

}  // namespace tarnwick::mutter
