/*
 * Starts a Mutter screen cast over a private session-bus connection and learns the PipeWire node
 * that carries it. start() runs a fixed chain in which each reply feeds the next call: a
 * remote-desktop session, its SessionId, a screen-cast session tied to that id, a monitor
 * recording, then Start and the wait for the node's signal. A step that fails fills `error` and
 * returns null, and the partly built RecordMonitor cleans up in its destructor. The calls block,
 * each for at most kCallMillis.
 */
#include "companion/platform/pipewire/record_monitor.h"

#include <chrono>
#include <optional>

namespace tarnwick::pipewire {
namespace {

constexpr int kCallMillis = 5000;
constexpr auto kNodeWait = std::chrono::seconds(5);

// Frees a message when it goes out of scope.
struct MessageRef {
  DBusMessage* message;
  ~MessageRef() {
    if (message) dbus_message_unref(message);
  }
};

// Sends the call and waits for its reply; nothing, with the reason, on error.
DBusMessage* callAndWait(DBusConnection* connection, DBusMessage* call, std::string& error) {
  // Takes over the caller's reference to the call and drops it on return, whether or not a reply
  // came. The reply is the caller's to release.
  MessageRef owned{call};
  DBusError dbusError;
  dbus_error_init(&dbusError);
  // An error reply also comes back as null with dbusError filled in, so one test covers refusals,
  // timeouts and a lost connection.
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection, call, kCallMillis, &dbusError);
  if (!reply) {
    error = std::string(dbus_message_get_member(call)) + ": " + (dbusError.message ? dbusError.message : "no reply");
    dbus_error_free(&dbusError);
  }
  return reply;
}

// Appends an a{sv} with one entry whose value has the given basic type.
void appendOptions(DBusMessage* call, const char* key, int type, const void* value) {
  // `value` points to the value itself, so for a string it is the address of a char pointer.
  // Containers must be closed from the innermost outwards. A null key gives an empty dictionary.
  DBusMessageIter args, dict, entry, variant;
  dbus_message_iter_init_append(call, &args);
  dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict);
  if (key) {
    // A basic type's code is also its one-letter signature: 's' for a string, 'u' for a uint32.
    char signature[2] = {static_cast<char>(type), 0};
    dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant);
    dbus_message_iter_append_basic(&variant, type, value);
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(&dict, &entry);
  }
  dbus_message_iter_close_container(&args, &dict);
}

// The object path a call returns, or nothing.
std::optional<std::string> pathReply(DBusConnection* connection, DBusMessage* call, std::string& error) {
  MessageRef reply{callAndWait(connection, call, error)};
  const char* path = nullptr;
  if (!reply.message) return std::nullopt;
  if (!dbus_message_get_args(reply.message, nullptr, DBUS_TYPE_OBJECT_PATH, &path, DBUS_TYPE_INVALID)) {
    error = "unexpected reply to " + std::string(dbus_message_get_member(call));
    return std::nullopt;
  }
  // Copied, because `path` points into the reply, which is released on return.
  return std::string(path);
}

// The remote-desktop session's SessionId property.
std::optional<std::string> sessionId(DBusConnection* connection, const std::string& session, std::string& error) {
  DBusMessage* call = dbus_message_new_method_call("org.gnome.Mutter.RemoteDesktop", session.c_str(),
                                                   "org.freedesktop.DBus.Properties", "Get");
  const char* interface = "org.gnome.Mutter.RemoteDesktop.Session";
  const char* name = "SessionId";
  dbus_message_append_args(call, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
  MessageRef reply{callAndWait(connection, call, error)};
  if (!reply.message) return std::nullopt;
  DBusMessageIter args, variant;
  // Properties.Get wraps its result in a variant, so the string lies one level down.
  dbus_message_iter_init(reply.message, &args);
  dbus_message_iter_recurse(&args, &variant);
  if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_STRING) {
    error = "SessionId is not a string";
    return std::nullopt;
  }
  const char* id = nullptr;
  dbus_message_iter_get_basic(&variant, &id);
  return std::string(id);
}

// Waits for the stream's PipeWireStreamAdded signal and returns its node id.
std::optional<uint32_t> awaitNode(DBusConnection* connection, const std::string& stream, std::string& error) {
  // A steady clock keeps the wait right when the system time is changed.
  auto deadline = std::chrono::steady_clock::now() + kNodeWait;
  while (std::chrono::steady_clock::now() < deadline) {
    // Waits at most 100 ms at a time so that the deadline is checked even on a silent bus.
    dbus_connection_read_write(connection, 100);
    // Messages that came in while an earlier call was blocking are already queued and are seen
    // here too. Those that are not the wanted signal are dropped.
    while (DBusMessage* message = dbus_connection_pop_message(connection)) {
      MessageRef owned{message};
      uint32_t node = 0;
      // Another stream's signal has a different path, and the node id is only taken if the
      // argument really is a uint32.
      if (dbus_message_is_signal(message, "org.gnome.Mutter.ScreenCast.Stream", "PipeWireStreamAdded") &&
          stream == dbus_message_get_path(message) &&
          dbus_message_get_args(message, nullptr, DBUS_TYPE_UINT32, &node, DBUS_TYPE_INVALID))
        return node;
    }
  }
  error = "no PipeWireStreamAdded signal within 5 s";
  return std::nullopt;
}

}  // namespace

std::unique_ptr<RecordMonitor> RecordMonitor::start(std::string& error) {
  DBusError dbusError;
  dbus_error_init(&dbusError);
  // A private connection can be closed without disturbing other users of the session bus in this
  // process, and closing it is what ends the cast.
  DBusConnection* connection = dbus_bus_get_private(DBUS_BUS_SESSION, &dbusError);
  if (!connection) {
    error = std::string("session bus: ") + (dbusError.message ? dbusError.message : "unreachable");
    dbus_error_free(&dbusError);
    return nullptr;
  }
  // libdbus otherwise exits the whole process when a bus connection is lost.
  dbus_connection_set_exit_on_disconnect(connection, false);
  // From here the object owns the connection, so the early returns below close it through the
  // destructor.
  std::unique_ptr<RecordMonitor> cast(new RecordMonitor(connection));

  auto remote = pathReply(connection,
                          dbus_message_new_method_call("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop",
                                                       "org.gnome.Mutter.RemoteDesktop", "CreateSession"),
                          error);
  if (!remote) return nullptr;
  // Recorded as soon as it is known, so that a failure in a later step still sends Stop for this
  // session.
  cast->remoteDesktopSession_ = *remote;
  auto id = sessionId(connection, *remote, error);
  if (!id) return nullptr;

  DBusMessage* create = dbus_message_new_method_call("org.gnome.Mutter.ScreenCast", "/org/gnome/Mutter/ScreenCast",
                                                     "org.gnome.Mutter.ScreenCast", "CreateSession");
  const char* idText = id->c_str();
  appendOptions(create, "remote-desktop-session-id", DBUS_TYPE_STRING, &idText);
  auto castSession = pathReply(connection, create, error);
  if (!castSession) return nullptr;

  DBusMessage* record = dbus_message_new_method_call("org.gnome.Mutter.ScreenCast", castSession->c_str(),
                                                     "org.gnome.Mutter.ScreenCast.Session", "RecordMonitor");
  const char* anyMonitor = "";
  dbus_message_append_args(record, DBUS_TYPE_STRING, &anyMonitor, DBUS_TYPE_INVALID);
  uint32_t cursorAsMetadata = 2;
  appendOptions(record, "cursor-mode", DBUS_TYPE_UINT32, &cursorAsMetadata);
  auto stream = pathReply(connection, record, error);
  if (!stream) return nullptr;
  cast->stream_ = *stream;

  std::string rule = "type='signal',interface='org.gnome.Mutter.ScreenCast.Stream',path='" + *stream + "'";
  // The match must be in place before Start, or the signal could be missed. With no error argument
  // the call does not wait for an answer, but the bus handles messages of one connection in order,
  // so the match still takes effect first.
  dbus_bus_add_match(connection, rule.c_str(), nullptr);
  MessageRef started{callAndWait(connection,
                                 dbus_message_new_method_call("org.gnome.Mutter.RemoteDesktop", remote->c_str(),
                                                              "org.gnome.Mutter.RemoteDesktop.Session", "Start"),
                                 error)};
  if (!started.message) return nullptr;
  auto node = awaitNode(connection, *stream, error);
  if (!node) return nullptr;
  cast->nodeId_ = *node;
  return cast;
}

// The session path is empty when the session was never created, and then there is nothing to stop.
// Stop is sent without asking for a reply, so the flush is needed to get it out before the
// connection closes.
RecordMonitor::~RecordMonitor() {
  if (!remoteDesktopSession_.empty()) {
    DBusMessage* stop = dbus_message_new_method_call("org.gnome.Mutter.RemoteDesktop", remoteDesktopSession_.c_str(),
                                                     "org.gnome.Mutter.RemoteDesktop.Session", "Stop");
    dbus_message_set_no_reply(stop, true);
    dbus_connection_send(connection_, stop, nullptr);
    dbus_message_unref(stop);
    dbus_connection_flush(connection_);
  }
  // A private connection must be closed before its last reference is dropped.
  dbus_connection_close(connection_);
  dbus_connection_unref(connection_);
}

}  // namespace tarnwick::pipewire
