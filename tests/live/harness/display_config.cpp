#include "tests/live/harness/display_config.h"

#include <dbus/dbus.h>

#include <cmath>
#include <map>
#include <utility>

#include "tests/live/harness/shell_extension.h"

namespace tarnwick::live {
namespace {

constexpr const char* kDisplayConfig = "org.gnome.Mutter.DisplayConfig";
constexpr int kDisplayCallMs = 5000;

std::string stringAt(DBusMessageIter* it) {
  const char* s = "";
  if (dbus_message_iter_get_arg_type(it) == DBUS_TYPE_STRING) dbus_message_iter_get_basic(it, &s);
  return s;
}

// Reads a basic value of the iterator's type into `out` and steps on.
template <typename T>
void take(DBusMessageIter* it, T& out) {
  dbus_message_iter_get_basic(it, &out);
  dbus_message_iter_next(it);
}

// The value of a basic type under the key in an a{sv}; `absent` when the
// key is missing or its value has another type.
template <typename T>
T valueIn(DBusMessageIter* dict, const char* key, int type, T absent) {
  DBusMessageIter entries;
  dbus_message_iter_recurse(dict, &entries);
  for (; dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&entries)) {
    DBusMessageIter entry, variant;
    dbus_message_iter_recurse(&entries, &entry);
    if (stringAt(&entry) != key) continue;
    dbus_message_iter_next(&entry);
    dbus_message_iter_recurse(&entry, &variant);
    T value = absent;
    if (dbus_message_iter_get_arg_type(&variant) == type) dbus_message_iter_get_basic(&variant, &value);
    return value;
  }
  return absent;
}

// Each monitor's current mode size, by connector, from
// a((ssss)a(siiddada{sv})a{sv}).
std::map<std::string, std::pair<int32_t, int32_t>> currentModes(DBusMessageIter* monitors) {
  std::map<std::string, std::pair<int32_t, int32_t>> sizes;
  DBusMessageIter monitor;
  dbus_message_iter_recurse(monitors, &monitor);
  for (; dbus_message_iter_get_arg_type(&monitor) == DBUS_TYPE_STRUCT; dbus_message_iter_next(&monitor)) {
    DBusMessageIter fields, ids, modes;
    dbus_message_iter_recurse(&monitor, &fields);
    dbus_message_iter_recurse(&fields, &ids);
    std::string connector = stringAt(&ids);
    dbus_message_iter_next(&fields);
    dbus_message_iter_recurse(&fields, &modes);
    for (; dbus_message_iter_get_arg_type(&modes) == DBUS_TYPE_STRUCT; dbus_message_iter_next(&modes)) {
      DBusMessageIter mode;
      dbus_message_iter_recurse(&modes, &mode);
      dbus_message_iter_next(&mode);  // the mode's id
      int32_t w = 0, h = 0;
      take(&mode, w);
      take(&mode, h);
      for (int skip = 0; skip < 3; ++skip) dbus_message_iter_next(&mode);  // refresh, scales
      if (valueIn<dbus_bool_t>(&mode, "is-current", DBUS_TYPE_BOOLEAN, FALSE)) sizes[connector] = {w, h};
    }
  }
  return sizes;
}

// The logical monitors of a(iiduba(ssss)a{sv}), sized from their monitors'
// current modes as the layout mode counts them.
std::vector<LogicalMonitor> logicalMonitors(DBusMessageIter* logical,
                                            const std::map<std::string, std::pair<int32_t, int32_t>>& modes,
                                            uint32_t layoutMode) {
  std::vector<LogicalMonitor> out;
  DBusMessageIter entry;
  dbus_message_iter_recurse(logical, &entry);
  for (; dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_STRUCT; dbus_message_iter_next(&entry)) {
    DBusMessageIter fields, connectors, ids;
    dbus_message_iter_recurse(&entry, &fields);
    int32_t x = 0, y = 0;
    uint32_t transform = 0;
    dbus_bool_t primary = false;
    LogicalMonitor m;
    take(&fields, x);
    take(&fields, y);
    take(&fields, m.scale);
    take(&fields, transform);
    take(&fields, primary);
    dbus_message_iter_recurse(&fields, &connectors);
    dbus_message_iter_recurse(&connectors, &ids);
    m.connector = stringAt(&ids);
    m.primary = primary;
    auto size = modes.count(m.connector) ? modes.at(m.connector) : std::pair<int32_t, int32_t>{0, 0};
    double divisor = layoutMode == 2 ? 1 : m.scale;
    m.rect = {x, y, std::lround(size.first / divisor), std::lround(size.second / divisor)};
    out.push_back(m);
  }
  return out;
}

}  // namespace

const LogicalMonitor* DisplayState::monitor(const std::string& connector) const {
  for (const LogicalMonitor& m : monitors)
    if (m.connector == connector) return &m;
  return nullptr;
}

std::optional<DisplayState> readDisplayState(const std::string& busAddress, std::string& error) {
  DBusConnection* bus = openTestBus(busAddress, error);
  if (!bus) return std::nullopt;
  DBusMessage* request = dbus_message_new_method_call(kDisplayConfig, "/org/gnome/Mutter/DisplayConfig",
                                                      kDisplayConfig, "GetCurrentState");
  DBusError err;
  dbus_error_init(&err);
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, request, kDisplayCallMs, &err);
  dbus_message_unref(request);
  std::optional<DisplayState> state;
  DBusMessageIter args, monitors;
  if (reply && dbus_message_has_signature(reply, "ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv}")) {
    dbus_message_iter_init(reply, &args);
    dbus_message_iter_next(&args);  // the serial
    monitors = args;
    dbus_message_iter_next(&args);
    DBusMessageIter logical = args;
    dbus_message_iter_next(&args);
    state = DisplayState{};
    state->layoutMode = valueIn<uint32_t>(&args, "layout-mode", DBUS_TYPE_UINT32, 0);
    state->monitors = logicalMonitors(&logical, currentModes(&monitors), state->layoutMode);
  } else if (dbus_error_is_set(&err)) {
    error = std::string(err.name) + ": " + err.message;
  } else {
    error = "GetCurrentState answered with another signature";
  }
  if (reply) dbus_message_unref(reply);
  dbus_error_free(&err);
  closeTestBus(bus);
  return state;
}

}  // namespace tarnwick::live
