#include "companion/platform/kde/kwin_scripts.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "companion/platform/dbus/bus.h"
#include "companion/platform/dbus/messages.h"
#include "companion/platform/diagnostics.h"

namespace tarnwick::kde {
namespace {

constexpr const char* kReportPath = "/org/tarnwick/KwinReport";
constexpr const char* kReportInterface = "org.tarnwick.KwinReport";
constexpr int kCallMillis = 2000;

// A method call that waits at most its bound; the reply, or null with the
// failure named.
DBusMessage* callKwin(DBusConnection* connection, DBusMessage* message, const char* what) {
  if (!message) return nullptr;
  DBusError error;
  dbus_error_init(&error);
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection, message, kCallMillis, &error);
  dbus_message_unref(message);
  if (!reply) {
    log(std::string("KWin scripting: ") + what + " failed: " + (error.message ? error.message : "no answer"));
    dbus_error_free(&error);
  }
  return reply;
}

// A file KWin can read: in the runtime directory, which the compositor shares.
std::string writeScript(const std::string& text, uint64_t number) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string path = std::string(runtime && *runtime ? runtime : "/tmp") + "/tarnwick-kwin-" +
                     std::to_string(getpid()) + "-" + std::to_string(number) + ".js";
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    log("KWin scripting: open " + path + " failed");
    return "";
  }
  bool whole = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  if (!whole) {
    ::unlink(path.c_str());
    log("KWin scripting: write " + path + " failed");
    return "";
  }
  return path;
}

}  // namespace

std::unique_ptr<KwinScripts> KwinScripts::open() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address) return nullptr;
  DBusConnection* connection = dbus::openConnection(address);
  if (!connection) return nullptr;
  std::unique_ptr<KwinScripts> scripts(new KwinScripts(connection));
  // Asked quietly: on any other desktop KWin is simply not there.
  DBusMessage* ask = dbus::withString(dbus::methodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                       "org.freedesktop.DBus", "NameHasOwner"),
                                      "org.kde.KWin");
  if (!ask) return nullptr;
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection, ask, kCallMillis, nullptr);
  dbus_message_unref(ask);
  std::optional<bool> owned = reply ? dbus::readBool(reply) : std::nullopt;
  if (reply) dbus_message_unref(reply);
  if (!owned || !*owned) return nullptr;
  return scripts;
}

KwinScripts::KwinScripts(DBusConnection* connection) : connection_(connection) {
  const char* name = dbus_bus_get_unique_name(connection);
  uniqueName_ = name ? name : "";
}

KwinScripts::~KwinScripts() {
  dbus_connection_close(connection_);
  dbus_connection_unref(connection_);
}

std::optional<std::string> KwinScripts::run(const std::string& body) {
  if (!dbus_connection_get_is_connected(connection_)) return std::nullopt;
  uint64_t number = ++runs_;
  std::string token = std::to_string(getpid()) + "-" + std::to_string(number);
  std::string pluginName = "tarnwick-companion-" + token;
  std::string text = "function report(value) { callDBus(" + nlohmann::json(uniqueName_).dump() + ", '" + kReportPath +
                     "', '" + kReportInterface + "', 'Report', " + nlohmann::json(token).dump() +
                     ", JSON.stringify(value)); }\n" + body + "\n";
  std::string path = writeScript(text, number);
  if (path.empty()) return std::nullopt;
  std::optional<std::string> report;
  DBusMessage* loaded = callKwin(connection_,
                                 dbus::withString(dbus::withString(dbus::methodCall("org.kde.KWin", "/Scripting",
                                                                                    "org.kde.kwin.Scripting",
                                                                                    "loadScript"),
                                                                   path),
                                                  pluginName),
                                 "loadScript");
  std::optional<int32_t> id = loaded ? dbus::readInt(loaded) : std::nullopt;
  if (loaded) dbus_message_unref(loaded);
  if (id && *id >= 0) {
    DBusMessage* ran = callKwin(connection_,
                                dbus::methodCall("org.kde.KWin", "/Scripting/Script" + std::to_string(*id),
                                                 "org.kde.kwin.Script", "run"),
                                "Script run");
    if (ran) {
      dbus_message_unref(ran);
      report = awaitReport(token);
    }
  } else if (id) {
    log("KWin scripting: loadScript refused " + path);
  }
  DBusMessage* unloaded = callKwin(connection_,
                                   dbus::withString(dbus::methodCall("org.kde.KWin", "/Scripting",
                                                                     "org.kde.kwin.Scripting", "unloadScript"),
                                                    pluginName),
                                   "unloadScript");
  if (unloaded) dbus_message_unref(unloaded);
  ::unlink(path.c_str());
  return report;
}

std::optional<std::string> KwinScripts::awaitReport(const std::string& token) {
  dbus::Deadline deadline = dbus::deadlineAfter(kScriptBound);
  while (dbus_connection_get_is_connected(connection_)) {
    while (DBusMessage* message = dbus_connection_pop_message(connection_)) {
      std::optional<std::string> value;
      if (dbus_message_is_method_call(message, kReportInterface, "Report")) {
        const char* from = nullptr;
        const char* json = nullptr;
        if (dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &from, DBUS_TYPE_STRING, &json,
                                  DBUS_TYPE_INVALID) &&
            token == from) {
          value = json;
        }
        if (DBusMessage* reply = dbus_message_new_method_return(message)) {
          dbus_connection_send(connection_, reply, nullptr);
          dbus_message_unref(reply);
        }
      }
      dbus_message_unref(message);
      if (value) return value;
    }
    int left = dbus::millisecondsLeft(deadline);
    if (left <= 0) break;
    dbus_connection_read_write(connection_, left);
  }
  log("KWin scripting: the script made no report within " + std::to_string(kScriptBound.count()) + " ms");
  return std::nullopt;
}

}  // namespace tarnwick::kde
