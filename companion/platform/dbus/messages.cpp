#include "companion/platform/dbus/messages.h"

namespace tarnwick::dbus {
namespace {

DBusMessage* propertySet(const std::string& destination, const std::string& path, const char* interface,
                         const char* property, int type, const char* signature, const void* value) {
  DBusMessage* message = methodCall(destination, path, DBUS_INTERFACE_PROPERTIES, "Set");
  if (!message) return nullptr;
  DBusMessageIter iter, variant;
  dbus_message_iter_init_append(message, &iter);
  dbus_message_iter_append_basic(&iter, DBUS_TYPE_STRING, &interface);
  dbus_message_iter_append_basic(&iter, DBUS_TYPE_STRING, &property);
  dbus_message_iter_open_container(&iter, DBUS_TYPE_VARIANT, signature, &variant);
  dbus_message_iter_append_basic(&variant, type, value);
  dbus_message_iter_close_container(&iter, &variant);
  return message;
}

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

// The first argument's value when it has that D-Bus type.
template <typename T>
std::optional<T> readFirst(DBusMessage* message, int type) {
  DBusMessageIter iter;
  if (!firstArgument(message, iter) || dbus_message_iter_get_arg_type(&iter) != type) return std::nullopt;
  T value{};
  dbus_message_iter_get_basic(&iter, &value);
  return value;
}

}  // namespace

DBusMessage* methodCall(const std::string& destination, const std::string& path, const char* interface,
                        const char* member) {
  return dbus_message_new_method_call(destination.c_str(), path.c_str(), interface, member);
}

DBusMessage* propertyGet(const std::string& destination, const std::string& path, const char* interface,
                         const char* property) {
  DBusMessage* message = methodCall(destination, path, DBUS_INTERFACE_PROPERTIES, "Get");
  if (message) dbus_message_append_args(message, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property, DBUS_TYPE_INVALID);
  return message;
}

DBusMessage* propertySetDouble(const std::string& destination, const std::string& path, const char* interface,
                               const char* property, double value) {
  return propertySet(destination, path, interface, property, DBUS_TYPE_DOUBLE, "d", &value);
}

DBusMessage* propertySetBool(const std::string& destination, const std::string& path, const char* interface,
                             const char* property, bool value) {
  dbus_bool_t flag = value ? TRUE : FALSE;
  return propertySet(destination, path, interface, property, DBUS_TYPE_BOOLEAN, "b", &flag);
}

DBusMessage* withInt(DBusMessage* message, int32_t value) {
  if (message) dbus_message_append_args(message, DBUS_TYPE_INT32, &value, DBUS_TYPE_INVALID);
  return message;
}

DBusMessage* withUint(DBusMessage* message, uint32_t value) {
  if (message) dbus_message_append_args(message, DBUS_TYPE_UINT32, &value, DBUS_TYPE_INVALID);
  return message;
}

DBusMessage* withString(DBusMessage* message, const std::string& value) {
  const char* text = value.c_str();
  if (message) dbus_message_append_args(message, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
  return message;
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

bool firstArgument(DBusMessage* message, DBusMessageIter& iter) {
  return message && dbus_message_iter_init(message, &iter);
}

void intoVariant(DBusMessageIter& iter, DBusMessageIter& inner) {
  if (dbus_message_iter_get_arg_type(&iter) == DBUS_TYPE_VARIANT) {
    dbus_message_iter_recurse(&iter, &inner);
  } else {
    inner = iter;
  }
}

std::optional<std::string> stringAt(DBusMessageIter& iter) {
  int type = dbus_message_iter_get_arg_type(&iter);
  if (type != DBUS_TYPE_STRING && type != DBUS_TYPE_OBJECT_PATH) return std::nullopt;
  const char* text = nullptr;
  dbus_message_iter_get_basic(&iter, &text);
  return std::string(text ? text : "");
}

std::optional<std::vector<std::string>> stringArrayAt(DBusMessageIter& iter) {
  if (dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_ARRAY ||
      dbus_message_iter_get_element_type(&iter) != DBUS_TYPE_STRING) {
    return std::nullopt;
  }
  std::vector<std::string> strings;
  DBusMessageIter element;
  dbus_message_iter_recurse(&iter, &element);
  while (dbus_message_iter_get_arg_type(&element) == DBUS_TYPE_STRING) {
    const char* s = nullptr;
    dbus_message_iter_get_basic(&element, &s);
    strings.emplace_back(s ? s : "");
    dbus_message_iter_next(&element);
  }
  return strings;
}

std::optional<uint32_t> readUint(DBusMessage* message) { return readFirst<uint32_t>(message, DBUS_TYPE_UINT32); }

std::optional<int32_t> readInt(DBusMessage* message) { return readFirst<int32_t>(message, DBUS_TYPE_INT32); }

std::optional<uint64_t> readUint64(DBusMessage* message) {
  std::optional<dbus_uint64_t> value = readFirst<dbus_uint64_t>(message, DBUS_TYPE_UINT64);
  if (!value) return std::nullopt;
  return *value;
}

std::optional<bool> readBool(DBusMessage* message) {
  std::optional<dbus_bool_t> value = readFirst<dbus_bool_t>(message, DBUS_TYPE_BOOLEAN);
  if (!value) return std::nullopt;
  return *value != FALSE;
}

std::optional<std::string> readString(DBusMessage* message) {
  DBusMessageIter iter;
  if (!firstArgument(message, iter)) return std::nullopt;
  return stringAt(iter);
}

std::optional<std::string> readObjectPath(DBusMessage* message) {
  std::optional<const char*> path = readFirst<const char*>(message, DBUS_TYPE_OBJECT_PATH);
  if (!path) return std::nullopt;
  return std::string(*path ? *path : "");
}

std::optional<std::string> readVariantString(DBusMessage* message) {
  DBusMessageIter iter, value;
  if (!firstArgument(message, iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_VARIANT) return std::nullopt;
  dbus_message_iter_recurse(&iter, &value);
  if (dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_STRING) return std::nullopt;
  const char* text = nullptr;
  dbus_message_iter_get_basic(&value, &text);
  return std::string(text ? text : "");
}

std::optional<int> readFd(DBusMessage* message) {
  // libdbus hands out a duplicate that the caller owns.
  std::optional<int> fd = readFirst<int>(message, DBUS_TYPE_UNIX_FD);
  if (!fd || *fd < 0) return std::nullopt;
  return fd;
}

}  // namespace tarnwick::dbus
