#pragma once
// D-Bus messages the way every service the companion talks to wants them:
// method calls with their arguments, a{sv} options, and readers of an
// answer's first argument that accept only the shape they name.

#include <dbus/dbus.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::dbus {

// A method call message; each of these returns nothing only when out of
// memory, and passes nothing on.
DBusMessage* methodCall(const std::string& destination, const std::string& path, const char* interface,
                        const char* member);
// Properties.Get of one property.
DBusMessage* propertyGet(const std::string& destination, const std::string& path, const char* interface,
                         const char* property);
// Properties.Set of one property to a double or a boolean.
DBusMessage* propertySetDouble(const std::string& destination, const std::string& path, const char* interface,
                               const char* property, double value);
DBusMessage* propertySetBool(const std::string& destination, const std::string& path, const char* interface,
                             const char* property, bool value);
// The message with one more argument.
DBusMessage* withInt(DBusMessage* message, int32_t value);
DBusMessage* withUint(DBusMessage* message, uint32_t value);
DBusMessage* withString(DBusMessage* message, const std::string& value);

// One entry of an a{sv} options argument.
struct Option {
  enum class Kind { String, Uint32, Strings };
  std::string key;
  Kind kind = Kind::String;
  std::string textValue;
  uint32_t numberValue = 0;
  std::vector<std::string> listValue;

  static Option string(std::string key, std::string value) { return {std::move(key), Kind::String, std::move(value), 0, {}}; }
  static Option uint32(std::string key, uint32_t value) { return {std::move(key), Kind::Uint32, {}, value, {}}; }
  static Option strings(std::string key, std::vector<std::string> values) {
    return {std::move(key), Kind::Strings, {}, 0, std::move(values)};
  }
};

// Appends an a{sv} of the options; false when out of memory.
bool appendOptions(DBusMessage* message, const std::vector<Option>& options);

// Enters the body's first argument; false for no message or an empty body.
bool firstArgument(DBusMessage* message, DBusMessageIter& iter);
// Steps into a variant if the iterator stands on one; else inner is iter.
void intoVariant(DBusMessageIter& iter, DBusMessageIter& inner);
// A string or an object path where the iterator stands.
std::optional<std::string> stringAt(DBusMessageIter& iter);
// The strings of an `as` where the iterator stands; nothing for another type.
std::optional<std::vector<std::string>> stringArrayAt(DBusMessageIter& iter);

// The body's first argument when it has the type named; nothing otherwise.
std::optional<uint32_t> readUint(DBusMessage* message);
std::optional<int32_t> readInt(DBusMessage* message);
std::optional<uint64_t> readUint64(DBusMessage* message);
std::optional<bool> readBool(DBusMessage* message);
// A string or an object path.
std::optional<std::string> readString(DBusMessage* message);
// An object path only.
std::optional<std::string> readObjectPath(DBusMessage* message);
// A variant holding a string (a Properties.Get answer).
std::optional<std::string> readVariantString(DBusMessage* message);
// A descriptor handed over in the message (the caller closes it).
std::optional<int> readFd(DBusMessage* message);

}  // namespace tarnwick::dbus
