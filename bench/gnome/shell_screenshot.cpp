/*
 * Has GNOME Shell write screenshots to a file over D-Bus, as the yardstick for another capture
 * path. The constructor opens a session bus connection and takes a well-known name on it, and each
 * take then sends its call from that same connection. A take blocks until the shell replies or the
 * timeout passes, then checks the file itself besides the reply.
 */
#include "bench/gnome/shell_screenshot.h"

#include <filesystem>

#include "bench/x11/companion_pipe.h"

namespace tarnwick::bench {
namespace {

constexpr const char* kAllowedName = "org.gnome.Screenshot";
constexpr int kCallMillis = 10000;

// The text is copied out before the error is freed, since freeing releases the message.
std::string messageOf(DBusError& error) {
  std::string text = error.message ? error.message : "no reason given";
  dbus_error_free(&error);
  return text;
}

}  // namespace

ShellScreenshot::ShellScreenshot() {
  DBusError error;
  dbus_error_init(&error);
  // A private connection may be closed by its owner, as the destructor does; libdbus forbids that
  // for a shared one.
  connection_ = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
  if (!connection_) fail("session bus: " + messageOf(error));
  // Without this, libdbus would end the whole process when the bus goes away.
  dbus_connection_set_exit_on_disconnect(connection_, false);
  // With DO_NOT_QUEUE a name held by someone else is an ordinary result that sets no error, hence
  // the separate "taken" text.
  int owned = dbus_bus_request_name(connection_, kAllowedName, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error);
  if (owned != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER)
    fail(std::string("cannot own ") + kAllowedName + ": " + (dbus_error_is_set(&error) ? messageOf(error) : "taken"));
}

ShellScreenshot::~ShellScreenshot() {
  dbus_connection_close(connection_);
  dbus_connection_unref(connection_);
}

void ShellScreenshot::take(const std::string& file) {
  // An image left from an earlier take would otherwise pass the size check below.
  std::filesystem::remove(file);
  DBusMessage* call = dbus_message_new_method_call("org.gnome.Shell", "/org/gnome/Shell/Screenshot",
                                                   "org.gnome.Shell.Screenshot", "Screenshot");
  dbus_bool_t includeCursor = true, flash = false;
  const char* name = file.c_str();
  dbus_message_append_args(call, DBUS_TYPE_BOOLEAN, &includeCursor, DBUS_TYPE_BOOLEAN, &flash, DBUS_TYPE_STRING,
                           &name, DBUS_TYPE_INVALID);
  DBusError error;
  dbus_error_init(&error);
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection_, call, kCallMillis, &error);
  dbus_message_unref(call);
  if (!reply) fail("the shell's Screenshot: " + messageOf(error));
  dbus_bool_t success = false;
  const char* used = nullptr;
  bool read = dbus_message_get_args(reply, &error, DBUS_TYPE_BOOLEAN, &success, DBUS_TYPE_STRING, &used,
                                    DBUS_TYPE_INVALID);
  dbus_message_unref(reply);
  if (!read) fail("the shell's Screenshot reply: " + messageOf(error));
  std::error_code sizeError;
  // On failure file_size returns the largest value, which is not below 1000, so sizeError needs
  // its own test, after the call that sets it.
  if (!success || std::filesystem::file_size(file, sizeError) < 1000 || sizeError)
    fail("the shell's Screenshot wrote no image to " + file);
}

}  // namespace tarnwick::bench
