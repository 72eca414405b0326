#include "tests/live/harness/remote_desktop.h"

#include <dbus/dbus.h>

#include <cstdarg>

#include "tests/live/harness/shell_extension.h"

namespace tarnwick::live {
namespace {

constexpr const char* kRemoteDesktop = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* kSessionInterface = "org.gnome.Mutter.RemoteDesktop.Session";
constexpr int kRemoteTimeoutMs = 5000;

}  // namespace

RemoteDesktopSession::RemoteDesktopSession(const std::string& busAddress) {
  bus_ = openTestBus(busAddress, error_);
  if (!bus_) return;

  DBusError err;
  DBusMessage* request = dbus_message_new_method_call(kRemoteDesktop, "/org/gnome/Mutter/RemoteDesktop",
                                                      kRemoteDesktop, "CreateSession");
  dbus_error_init(&err);
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus_, request, kRemoteTimeoutMs, &err);
  dbus_message_unref(request);
  const char* path = nullptr;
  if (reply && dbus_message_get_args(reply, &err, DBUS_TYPE_OBJECT_PATH, &path, DBUS_TYPE_INVALID)) {
    // The path points into the reply's memory, so it is copied before the reply is released.
    std::string created = path;
    // Stored only after Start succeeds, because started() and the Stop in the destructor go by it.
    if (call(created.c_str(), kSessionInterface, "Start", DBUS_TYPE_INVALID)) session_ = created;
    // The seat gains its keyboard (and windows the keyboard and text-input
    // focus) with the first key, which is lost: a Shift.
    if (started() && !tap(42)) session_.clear();
  } else if (dbus_error_is_set(&err)) {
    error_ = std::string(err.name) + ": " + err.message;
  }
  if (reply) dbus_message_unref(reply);
  dbus_error_free(&err);
}

RemoteDesktopSession::~RemoteDesktopSession() {
  if (!session_.empty()) call(session_.c_str(), kSessionInterface, "Stop", DBUS_TYPE_INVALID);
  closeTestBus(bus_);
}

bool RemoteDesktopSession::tap(uint32_t evdevCode) {
  // libdbus reads a boolean through a pointer to its 32-bit dbus_bool_t, so a plain bool would not
  // do.
  dbus_bool_t down = true, up = false;
  return call(session_.c_str(), kSessionInterface, "NotifyKeyboardKeycode", DBUS_TYPE_UINT32, &evdevCode,
              DBUS_TYPE_BOOLEAN, &down, DBUS_TYPE_INVALID) &&
         call(session_.c_str(), kSessionInterface, "NotifyKeyboardKeycode", DBUS_TYPE_UINT32, &evdevCode,
              DBUS_TYPE_BOOLEAN, &up, DBUS_TYPE_INVALID);
}

bool RemoteDesktopSession::nudgePointer() {
  double right = 1, left = -1, none = 0;
  return call(session_.c_str(), kSessionInterface, "NotifyPointerMotionRelative", DBUS_TYPE_DOUBLE, &right,
              DBUS_TYPE_DOUBLE, &none, DBUS_TYPE_INVALID) &&
         call(session_.c_str(), kSessionInterface, "NotifyPointerMotionRelative", DBUS_TYPE_DOUBLE, &left,
              DBUS_TYPE_DOUBLE, &none, DBUS_TYPE_INVALID);
}

// The variable part is pairs of a D-Bus type and a pointer to the value, closed by
// DBUS_TYPE_INVALID; passing that as firstType sends no arguments. The reply's content is ignored:
// having one means success, and error_ is written only when a call fails.
bool RemoteDesktopSession::call(const char* path, const char* interface, const char* method, int firstType, ...) {
  DBusMessage* request = dbus_message_new_method_call(kRemoteDesktop, path, interface, method);
  va_list args;
  va_start(args, firstType);
  dbus_message_append_args_valist(request, firstType, args);
  va_end(args);
  DBusError err;
  dbus_error_init(&err);
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus_, request, kRemoteTimeoutMs, &err);
  dbus_message_unref(request);
  bool ok = reply != nullptr;
  if (dbus_error_is_set(&err)) error_ = std::string(err.name) + ": " + err.message;
  if (reply) dbus_message_unref(reply);
  dbus_error_free(&err);
  return ok;
}

}  // namespace tarnwick::live
