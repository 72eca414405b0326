#include "companion/platform/mutter/messages.h"

#include <cstring>

namespace tarnwick::mutter {
namespace {

bool appendString(DBusMessageIter* iter, int type, const std::string& value) {
  const char* text = value.c_str();
  return dbus_message_iter_append_basic(iter, type, &text);
}

bool appendValue(DBusMessageIter* entry, const Option& option) {
  const char* signature = option.kind == Option::Kind::String ? "s" : option.kind == Option::Kind::Uint32 ? "u" : "as";
  DBusMessageIter variant;
  if (!dbus_message_iter_open_container(entry, DBUS_TYPE_VARIANT, signature, &variant)) return false;
  bool ok = true;
  switch (option.kind) {
    case Option::Kind::String:
      ok = appendString(&variant, DBUS_TYPE_STRING, option.textValue);
      break;
    case Option::Kind::Uint32:
      ok = dbus_message_iter_append_basic(&variant, DBUS_TYPE_UINT32, &option.numberValue);
      break;
    case Option::Kind::Strings: {
      DBusMessageIter array;
      ok = dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "s", &array);
      for (const std::string& s : option.listValue) ok = ok && appendString(&array, DBUS_TYPE_STRING, s);
      ok = dbus_message_iter_close_container(&variant, &array) && ok;
      break;
    }
  }
  return dbus_message_iter_close_container(entry, &variant) && ok;
}

// The strings of an `as` the iterator points at; nothing for another type.
std::optional<std::vector<std::string>> readStringArray(DBusMessageIter* iter) {
  if (dbus_message_iter_get_arg_type(iter) != DBUS_TYPE_ARRAY ||
      dbus_message_iter_get_element_type(iter) != DBUS_TYPE_STRING) {
    return std::nullopt;
  }
  std::vector<std::string> strings;
  DBusMessageIter element;
  dbus_message_iter_recurse(iter, &element);
  while (dbus_message_iter_get_arg_type(&element) == DBUS_TYPE_STRING) {
    const char* s = nullptr;
    dbus_message_iter_get_basic(&element, &s);
    strings.emplace_back(s ? s : "");
    dbus_message_iter_next(&element);
  }
  return strings;
}

bool firstArgument(DBusMessage* message, int type, DBusMessageIter* iter) {
  return message && dbus_message_iter_init(message, iter) && dbus_message_iter_get_arg_type(iter) == type;
}

}  // namespace

DBusMessage* mutterCall(const char* service, const std::string& path, const char* interface, const char* member) {
  return dbus_message_new_method_call(service, path.c_str(), interface, member);
}

bool appendOptions(DBusMessage* message, const std::vector<Option>& options) {
  if (!message) return false;
  DBusMessageIter args, dict;
  dbus_message_iter_init_append(message, &args);
  if (!dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict)) return false;
  bool ok = true;
  for (const Option& option : options) {
    DBusMessageIter entry;
    if (!dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry)) return false;
    ok = ok && appendString(&entry, DBUS_TYPE_STRING, option.key) && appendValue(&entry, option);
    ok = dbus_message_iter_close_container(&dict, &entry) && ok;
  }
  return dbus_message_iter_close_container(&args, &dict) && ok;
}

std::optional<OwnerChange> readOwnerChange(DBusMessage* signal) {
  DBusMessageIter args;
  if (!firstArgument(signal, DBUS_TYPE_ARRAY, &args) || dbus_message_iter_get_element_type(&args) != DBUS_TYPE_DICT_ENTRY) {
    return std::nullopt;
  }
  OwnerChange change;
  DBusMessageIter dict;
  dbus_message_iter_recurse(&args, &dict);
  for (; dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&dict)) {
    DBusMessageIter entry, value;
    dbus_message_iter_recurse(&dict, &entry);
    if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING) continue;
    const char* key = nullptr;
    dbus_message_iter_get_basic(&entry, &key);
    if (!dbus_message_iter_next(&entry) || dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_VARIANT) continue;
    dbus_message_iter_recurse(&entry, &value);
    if (!std::strcmp(key, "mime-types")) {
      // Mutter wraps the list in a structure: (as).
      DBusMessageIter list = value;
      if (dbus_message_iter_get_arg_type(&value) == DBUS_TYPE_STRUCT) dbus_message_iter_recurse(&value, &list);
      if (auto mimes = readStringArray(&list)) change.mimeTypes = std::move(*mimes);
    } else if (!std::strcmp(key, "session-is-owner") && dbus_message_iter_get_arg_type(&value) == DBUS_TYPE_BOOLEAN) {
      dbus_bool_t owner = FALSE;
      dbus_message_iter_get_basic(&value, &owner);
      change.sessionIsOwner = owner;
    }
  }
  return change;
}

std::optional<std::string> readObjectPath(DBusMessage* reply) {
  DBusMessageIter iter;
  if (!firstArgument(reply, DBUS_TYPE_OBJECT_PATH, &iter)) return std::nullopt;
  const char* path = nullptr;
  dbus_message_iter_get_basic(&iter, &path);
  return std::string(path ? path : "");
}

std::optional<uint32_t> readFirstUint(DBusMessage* message) {
  DBusMessageIter iter;
  if (!firstArgument(message, DBUS_TYPE_UINT32, &iter)) return std::nullopt;
  uint32_t value = 0;
  dbus_message_iter_get_basic(&iter, &value);
  return value;
}

std::optional<uint64_t> readFirstUint64(DBusMessage* reply) {
  DBusMessageIter iter;
  if (!firstArgument(reply, DBUS_TYPE_UINT64, &iter)) return std::nullopt;
  dbus_uint64_t value = 0;
  dbus_message_iter_get_basic(&iter, &value);
  return value;
}

std::optional<std::string> readStringVariant(DBusMessage* reply) {
  DBusMessageIter iter, value;
  if (!firstArgument(reply, DBUS_TYPE_VARIANT, &iter)) return std::nullopt;
  dbus_message_iter_recurse(&iter, &value);
  if (dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_STRING) return std::nullopt;
  const char* text = nullptr;
  dbus_message_iter_get_basic(&value, &text);
  return std::string(text ? text : "");
}

std::optional<int> readFd(DBusMessage* reply) {
  DBusMessageIter iter;
  if (!firstArgument(reply, DBUS_TYPE_UNIX_FD, &iter)) return std::nullopt;
  int fd = -1;
  // libdbus hands out a duplicate that the caller owns.
  dbus_message_iter_get_basic(&iter, &fd);
  if (fd < 0) return std::nullopt;
  return fd;
}

std::optional<std::pair<std::string, uint32_t>> readTransfer(DBusMessage* signal) {
  DBusMessageIter iter;
  if (!firstArgument(signal, DBUS_TYPE_STRING, &iter)) return std::nullopt;
  const char* mime = nullptr;
  dbus_message_iter_get_basic(&iter, &mime);
  uint32_t serial = 0;
  if (!dbus_message_iter_next(&iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_UINT32) return std::nullopt;
  dbus_message_iter_get_basic(&iter, &serial);
  return std::make_pair(std::string(mime ? mime : ""), serial);
}

}  // namespace tarnwick::mutter
