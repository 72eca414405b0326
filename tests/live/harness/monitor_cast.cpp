#include "tests/live/harness/monitor_cast.h"

#include <dbus/dbus.h>

#include "tests/live/harness/live_process.h"
#include "tests/live/harness/shell_extension.h"

namespace tarnwick::live {
namespace {

constexpr const char* kCastRemoteDesktop = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* kCastRemoteSession = "org.gnome.Mutter.RemoteDesktop.Session";
constexpr const char* kScreenCast = "org.gnome.Mutter.ScreenCast";
constexpr const char* kCastSession = "org.gnome.Mutter.ScreenCast.Session";
constexpr const char* kCastStream = "org.gnome.Mutter.ScreenCast.Stream";
constexpr int kCastCallMs = 5000;
constexpr uint32_t kCursorHidden = 0;

// A reply, unreferenced when it goes.
struct CastReply {
  DBusMessage* message = nullptr;
  ~CastReply() {
    if (message) dbus_message_unref(message);
  }
};

// Sends the request (taking it) and waits for the reply; the error lands
// in `error`.
bool castCall(DBusConnection* bus, DBusMessage* request, CastReply& reply, std::string& error) {
  DBusError err;
  dbus_error_init(&err);
  reply.message = dbus_connection_send_with_reply_and_block(bus, request, kCastCallMs, &err);
  dbus_message_unref(request);
  if (dbus_error_is_set(&err)) error = std::string(err.name) + ": " + err.message;
  dbus_error_free(&err);
  return reply.message != nullptr;
}

// Appends an a{sv} of one entry whose value has the basic type.
void appendCastOption(DBusMessage* message, const char* key, int type, const void* value) {
  const char signature[2] = {static_cast<char>(type), 0};
  DBusMessageIter args, dict, entry, variant;
  dbus_message_iter_init_append(message, &args);
  dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict);
  dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
  dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
  dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant);
  dbus_message_iter_append_basic(&variant, type, value);
  dbus_message_iter_close_container(&entry, &variant);
  dbus_message_iter_close_container(&dict, &entry);
  dbus_message_iter_close_container(&args, &dict);
}

std::string castPathOf(const CastReply& reply) {
  const char* path = nullptr;
  if (!dbus_message_get_args(reply.message, nullptr, DBUS_TYPE_OBJECT_PATH, &path, DBUS_TYPE_INVALID)) return "";
  return path;
}

// The string inside a Properties.Get reply's variant.
std::string castIdOf(const CastReply& reply) {
  DBusMessageIter args, variant;
  if (!dbus_message_iter_init(reply.message, &args) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_VARIANT)
    return "";
  dbus_message_iter_recurse(&args, &variant);
  if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_STRING) return "";
  const char* s = nullptr;
  dbus_message_iter_get_basic(&variant, &s);
  return s;
}

}  // namespace

std::unique_ptr<MonitorCast> MonitorCast::start(const std::string& busAddress, const std::string& connector,
                                                std::string& error) {
  std::unique_ptr<MonitorCast> cast(new MonitorCast);
  bool ok = cast->open(busAddress, connector) && cast->awaitNode();
  if (ok) return cast;
  error = "the cast of " + connector + " did not start: " + cast->error_;
  return nullptr;
}

bool MonitorCast::open(const std::string& busAddress, const std::string& connector) {
  bus_ = openTestBus(busAddress, error_);
  if (!bus_) return false;
  CastReply made;
  if (!castCall(bus_,
                dbus_message_new_method_call(kCastRemoteDesktop, "/org/gnome/Mutter/RemoteDesktop", kCastRemoteDesktop,
                                             "CreateSession"),
                made, error_))
    return false;
  session_ = castPathOf(made);
  if (session_.empty() || !record(connector)) return false;
  // The node comes as a signal once the session has started.
  std::string rule =
      std::string("type='signal',interface='") + kCastStream + "',member='PipeWireStreamAdded',path='" + stream_ + "'";
  dbus_bus_add_match(bus_, rule.c_str(), nullptr);
  CastReply started;
  return castCall(bus_, dbus_message_new_method_call(kCastRemoteDesktop, session_.c_str(), kCastRemoteSession, "Start"),
                  started, error_);
}

bool MonitorCast::record(const std::string& connector) {
  // A screen-cast session tied to the remote-desktop one by its id.
  DBusMessage* get =
      dbus_message_new_method_call(kCastRemoteDesktop, session_.c_str(), "org.freedesktop.DBus.Properties", "Get");
  const char* interface = kCastRemoteSession;
  const char* property = "SessionId";
  dbus_message_append_args(get, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property, DBUS_TYPE_INVALID);
  CastReply idReply;
  if (!castCall(bus_, get, idReply, error_)) return false;
  std::string id = castIdOf(idReply);
  const char* idText = id.c_str();
  DBusMessage* create =
      dbus_message_new_method_call(kScreenCast, "/org/gnome/Mutter/ScreenCast", kScreenCast, "CreateSession");
  appendCastOption(create, "remote-desktop-session-id", DBUS_TYPE_STRING, &idText);
  CastReply castReply;
  if (!castCall(bus_, create, castReply, error_)) return false;
  std::string castPath = castPathOf(castReply);

  DBusMessage* recording = dbus_message_new_method_call(kScreenCast, castPath.c_str(), kCastSession, "RecordMonitor");
  const char* name = connector.c_str();
  dbus_message_append_args(recording, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
  appendCastOption(recording, "cursor-mode", DBUS_TYPE_UINT32, &kCursorHidden);
  CastReply streamReply;
  if (!castCall(bus_, recording, streamReply, error_)) return false;
  stream_ = castPathOf(streamReply);
  return !stream_.empty();
}

bool MonitorCast::awaitNode() {
  for (auto deadline = deadlineIn(); Clock::now() < deadline && node_ == 0;) {
    dbus_connection_read_write(bus_, 100);
    while (DBusMessage* message = dbus_connection_pop_message(bus_)) {
      if (dbus_message_is_signal(message, kCastStream, "PipeWireStreamAdded") &&
          stream_ == (dbus_message_get_path(message) ? dbus_message_get_path(message) : ""))
        dbus_message_get_args(message, nullptr, DBUS_TYPE_UINT32, &node_, DBUS_TYPE_INVALID);
      dbus_message_unref(message);
    }
  }
  if (node_ == 0) error_ = "no PipeWire node within the patience";
  return node_ != 0;
}

bool MonitorCast::movePointerTo(double x, double y) {
  DBusMessage* move = dbus_message_new_method_call(kCastRemoteDesktop, session_.c_str(), kCastRemoteSession,
                                                   "NotifyPointerMotionAbsolute");
  const char* stream = stream_.c_str();
  dbus_message_append_args(move, DBUS_TYPE_STRING, &stream, DBUS_TYPE_DOUBLE, &x, DBUS_TYPE_DOUBLE, &y,
                           DBUS_TYPE_INVALID);
  CastReply moved;
  return castCall(bus_, move, moved, error_);
}

MonitorCast::~MonitorCast() {
  if (bus_ && !session_.empty()) {
    CastReply stopped;
    castCall(bus_, dbus_message_new_method_call(kCastRemoteDesktop, session_.c_str(), kCastRemoteSession, "Stop"),
             stopped, error_);
  }
  closeTestBus(bus_);
}

}  // namespace tarnwick::live
