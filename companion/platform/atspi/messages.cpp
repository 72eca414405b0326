#include "companion/platform/atspi/messages.h"

#include <cstring>

namespace tarnwick::atspi {
namespace {

constexpr int kMatchAll = 1;
constexpr uint32_t kCoordsScreen = 0;
constexpr uint32_t kCoordsWindow = 1;
constexpr uint32_t kSortCanonical = 1;

std::optional<ObjectRef> objectAt(DBusMessageIter& iter, const std::string& defaultBus) {
  if (dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_STRUCT) return std::nullopt;
  DBusMessageIter fields;
  dbus_message_iter_recurse(&iter, &fields);
  std::optional<std::string> bus = dbus::stringAt(fields);
  if (!bus || !dbus_message_iter_next(&fields)) return std::nullopt;
  std::optional<std::string> path = dbus::stringAt(fields);
  if (!path) return std::nullopt;
  return ObjectRef{bus->empty() ? defaultBus : *bus, *path};
}

// Writes an "ai" value. A count of 0 would still write the array, just without elements, which
// keeps the signature intact.
void appendIntArray(DBusMessageIter& iter, const int32_t* values, size_t count) {
  DBusMessageIter array;
  dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "i", &array);
  for (size_t i = 0; i < count; ++i) dbus_message_iter_append_basic(&array, DBUS_TYPE_INT32, &values[i]);
  dbus_message_iter_close_container(&iter, &array);
}

void appendInt(DBusMessageIter& iter, int32_t value) { dbus_message_iter_append_basic(&iter, DBUS_TYPE_INT32, &value); }

}  // namespace

DBusMessage* callOn(const ObjectRef& object, const char* interface, const char* member) {
  return dbus::methodCall(object.bus, object.path, interface, member);
}

DBusMessage* propertyGet(const ObjectRef& object, const char* interface, const char* property) {
  return dbus::propertyGet(object.bus, object.path, interface, property);
}

DBusMessage* propertySetDouble(const ObjectRef& object, const char* interface, const char* property, double value) {
  return dbus::propertySetDouble(object.bus, object.path, interface, property, value);
}

DBusMessage* propertySetBool(const ObjectRef& object, const char* interface, const char* property, bool value) {
  return dbus::propertySetBool(object.bus, object.path, interface, property, value);
}

DBusMessage* withPointQuery(DBusMessage* message, int32_t x, int32_t y, bool windowCoords) {
  uint32_t coords = windowCoords ? kCoordsWindow : kCoordsScreen;
  if (message) {
    dbus_message_append_args(message, DBUS_TYPE_INT32, &x, DBUS_TYPE_INT32, &y, DBUS_TYPE_UINT32, &coords,
                             DBUS_TYPE_INVALID);
  }
  return message;
}

DBusMessage* screenExtents(const ObjectRef& object) {
  DBusMessage* message = callOn(object, kComponent, "GetExtents");
  uint32_t coords = kCoordsScreen;
  if (message) dbus_message_append_args(message, DBUS_TYPE_UINT32, &coords, DBUS_TYPE_INVALID);
  return message;
}

DBusMessage* windowExtents(const ObjectRef& object) {
  DBusMessage* message = callOn(object, kComponent, "GetExtents");
  uint32_t coords = kCoordsWindow;
  if (message) dbus_message_append_args(message, DBUS_TYPE_UINT32, &coords, DBUS_TYPE_INVALID);
  return message;
}

// Writes the match rule as one struct, (aiia{ss}iaiiasib): states, attributes, roles and
// interfaces, each followed by its match type, then the invert flag. After it come the sort order,
// the count and the traverse flag. Every field has to be present and in this order even when
// unused, or the signature no longer fits the method. Read the answer with readObjects.
DBusMessage* firstMatch(const ObjectRef& object, const std::vector<int>& states) {
  DBusMessage* message = callOn(object, kCollection, "GetMatches");
  if (!message) return nullptr;
  int32_t stateBits[2] = {0, 0};
  // State 24 sets bit 24 of word 0, and state 33 sets bit 1 of word 1 (33 / 32 = 1, 33 % 32 = 1).
  // State numbers must be 0 to 63, as they index two words. The shift is unsigned so that bit 31
  // is well defined; the cast is there because the rule carries signed integers.
  for (int state : states) stateBits[state / 32] |= static_cast<int32_t>(1u << (state % 32));
  // No role bit is set, and the attributes and interfaces below are left empty too, so only the
  // states narrow the search.
  int32_t roleBits[4] = {0, 0, 0, 0};

  DBusMessageIter iter, rule, attributes, interfaces;
  dbus_message_iter_init_append(message, &iter);
  dbus_message_iter_open_container(&iter, DBUS_TYPE_STRUCT, nullptr, &rule);
  appendIntArray(rule, stateBits, 2);
  appendInt(rule, kMatchAll);
  // Opening and closing the container at once writes an empty array that still carries its element
  // type.
  dbus_message_iter_open_container(&rule, DBUS_TYPE_ARRAY, "{ss}", &attributes);
  dbus_message_iter_close_container(&rule, &attributes);
  appendInt(rule, kMatchAll);
  appendIntArray(rule, roleBits, 4);
  appendInt(rule, kMatchAll);
  dbus_message_iter_open_container(&rule, DBUS_TYPE_ARRAY, "s", &interfaces);
  dbus_message_iter_close_container(&rule, &interfaces);
  appendInt(rule, kMatchAll);
  dbus_bool_t invert = FALSE;
  dbus_message_iter_append_basic(&rule, DBUS_TYPE_BOOLEAN, &invert);
  dbus_message_iter_close_container(&iter, &rule);
  uint32_t sort = kSortCanonical;
  // One match is enough, so the application can stop at the first it finds.
  int32_t count = 1;
  dbus_bool_t traverse = TRUE;
  dbus_message_iter_append_basic(&iter, DBUS_TYPE_UINT32, &sort);
  dbus_message_iter_append_basic(&iter, DBUS_TYPE_INT32, &count);
  dbus_message_iter_append_basic(&iter, DBUS_TYPE_BOOLEAN, &traverse);
  return message;
}

std::optional<ObjectRef> readObject(DBusMessage* reply, const std::string& defaultBus) {
  DBusMessageIter iter, inner;
  if (!dbus::firstArgument(reply, iter)) return std::nullopt;
  dbus::intoVariant(iter, inner);
  return objectAt(inner, defaultBus);
}

std::optional<std::vector<ObjectRef>> readObjects(DBusMessage* reply, const std::string& defaultBus) {
  DBusMessageIter iter, array;
  if (!dbus::firstArgument(reply, iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_ARRAY) return std::nullopt;
  std::vector<ObjectRef> objects;
  dbus_message_iter_recurse(&iter, &array);
  while (dbus_message_iter_get_arg_type(&array) != DBUS_TYPE_INVALID) {
    std::optional<ObjectRef> object = objectAt(array, defaultBus);
    if (!object) return std::nullopt;
    objects.push_back(std::move(*object));
    dbus_message_iter_next(&array);
  }
  return objects;
}

namespace {

// Reads the value at iter into out when it has that D-Bus type, and steps on.
template <typename T>
bool take(DBusMessageIter& iter, int type, T& out) {
  // T must be the C type libdbus uses for this D-Bus type, such as int32_t for DBUS_TYPE_INT32. On
  // a mismatch both out and the iterator stay as they were.
  if (dbus_message_iter_get_arg_type(&iter) != type) return false;
  dbus_message_iter_get_basic(&iter, &out);
  dbus_message_iter_next(&iter);
  return true;
}

bool takeString(DBusMessageIter& iter, std::string& out) {
  std::optional<std::string> text = dbus::stringAt(iter);
  if (!text) return false;
  out = std::move(*text);
  dbus_message_iter_next(&iter);
  return true;
}

bool takeObject(DBusMessageIter& iter, const std::string& defaultBus, ObjectRef& out) {
  std::optional<ObjectRef> object = objectAt(iter, defaultBus);
  if (!object) return false;
  out = std::move(*object);
  dbus_message_iter_next(&iter);
  return true;
}

std::optional<CacheItem> cacheItemAt(DBusMessageIter& iter, const std::string& defaultBus) {
  if (dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_STRUCT) return std::nullopt;
  DBusMessageIter f, list;
  dbus_message_iter_recurse(&iter, &f);
  CacheItem item;
  ObjectRef application;
  int32_t index = 0;
  if (!takeObject(f, defaultBus, item.object) || !takeObject(f, defaultBus, application) ||
      !takeObject(f, defaultBus, item.parent) || !take(f, DBUS_TYPE_INT32, index) ||
      !take(f, DBUS_TYPE_INT32, item.childCount) || dbus_message_iter_get_arg_type(&f) != DBUS_TYPE_ARRAY) {
    return std::nullopt;
  }
  dbus_message_iter_recurse(&f, &list);
  while (std::optional<std::string> name = dbus::stringAt(list)) {
    item.interfaces.push_back(std::move(*name));
    dbus_message_iter_next(&list);
  }
  dbus_message_iter_next(&f);
  if (!takeString(f, item.name) || !take(f, DBUS_TYPE_UINT32, item.role) || !takeString(f, item.description) ||
      dbus_message_iter_get_arg_type(&f) != DBUS_TYPE_ARRAY) {
    return std::nullopt;
  }
  dbus_message_iter_recurse(&f, &list);
  for (size_t i = 0; i < 2 && dbus_message_iter_get_arg_type(&list) == DBUS_TYPE_UINT32; ++i) {
    dbus_message_iter_get_basic(&list, &item.states[i]);
    dbus_message_iter_next(&list);
  }
  return item;
}

}  // namespace

std::optional<std::vector<CacheItem>> readCacheItems(DBusMessage* reply, const std::string& defaultBus) {
  DBusMessageIter iter, array;
  if (!dbus::firstArgument(reply, iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_ARRAY) return std::nullopt;
  dbus_message_iter_recurse(&iter, &array);
  std::vector<CacheItem> items;
  while (dbus_message_iter_get_arg_type(&array) != DBUS_TYPE_INVALID) {
    std::optional<CacheItem> item = cacheItemAt(array, defaultBus);
    if (!item) return std::nullopt;
    items.push_back(std::move(*item));
    dbus_message_iter_next(&array);
  }
  return items;
}

std::optional<StateBits> readStates(DBusMessage* reply) {
  DBusMessageIter iter, array;
  if (!dbus::firstArgument(reply, iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_ARRAY) return std::nullopt;
  dbus_message_iter_recurse(&iter, &array);
  StateBits bits{0, 0};
  for (size_t i = 0; i < 2 && dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_UINT32; ++i) {
    dbus_message_iter_get_basic(&array, &bits[i]);
    dbus_message_iter_next(&array);
  }
  return bits;
}

std::optional<std::vector<std::string>> readStrings(DBusMessage* reply) {
  DBusMessageIter iter, array;
  if (!dbus::firstArgument(reply, iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_ARRAY) return std::nullopt;
  dbus_message_iter_recurse(&iter, &array);
  std::vector<std::string> strings;
  while (std::optional<std::string> text = dbus::stringAt(array)) {
    strings.push_back(std::move(*text));
    dbus_message_iter_next(&array);
  }
  return strings;
}

std::optional<Rect> readExtents(DBusMessage* reply) {
  DBusMessageIter iter, fields;
  if (!dbus::firstArgument(reply, iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_STRUCT) return std::nullopt;
  dbus_message_iter_recurse(&iter, &fields);
  int32_t values[4];
  for (int32_t& value : values) {
    if (dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_INT32) return std::nullopt;
    dbus_message_iter_get_basic(&fields, &value);
    dbus_message_iter_next(&fields);
  }
  return Rect{{static_cast<double>(values[0]), static_cast<double>(values[1])},
              {static_cast<double>(values[2]), static_cast<double>(values[3])}};
}

std::optional<std::string> readStringProperty(DBusMessage* reply) {
  DBusMessageIter iter, inner;
  if (!dbus::firstArgument(reply, iter)) return std::nullopt;
  dbus::intoVariant(iter, inner);
  return dbus::stringAt(inner);
}

std::optional<double> readDoubleProperty(DBusMessage* reply) {
  DBusMessageIter iter, inner;
  if (!dbus::firstArgument(reply, iter)) return std::nullopt;
  dbus::intoVariant(iter, inner);
  if (dbus_message_iter_get_arg_type(&inner) != DBUS_TYPE_DOUBLE) return std::nullopt;
  double value = 0;
  dbus_message_iter_get_basic(&inner, &value);
  return value;
}

std::optional<int32_t> readIntProperty(DBusMessage* reply) {
  DBusMessageIter iter, inner;
  if (!dbus::firstArgument(reply, iter)) return std::nullopt;
  dbus::intoVariant(iter, inner);
  if (dbus_message_iter_get_arg_type(&inner) != DBUS_TYPE_INT32) return std::nullopt;
  int32_t value = 0;
  dbus_message_iter_get_basic(&inner, &value);
  return value;
}

}  // namespace tarnwick::atspi
