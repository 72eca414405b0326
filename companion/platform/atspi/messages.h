#pragma once
// The AT-SPI questions as D-Bus messages, and readers for their answers.

#include <dbus/dbus.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "companion/platform/dbus/messages.h"
#include "companion/platform/geometry.h"

namespace tarnwick::atspi {

// An accessible object: its application's bus name and its path.
struct ObjectRef {
  std::string bus;
  std::string path;
  bool null() const { return bus.empty() || path.empty() || path == kNullPath; }
  bool operator==(const ObjectRef&) const = default;
  auto operator<=>(const ObjectRef&) const = default;
  static constexpr const char* kNullPath = "/org/a11y/atspi/null";
};

inline constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";
inline constexpr const char* kRegistry = "org.a11y.atspi.Registry";
inline constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
inline constexpr const char* kComponent = "org.a11y.atspi.Component";
inline constexpr const char* kAction = "org.a11y.atspi.Action";
inline constexpr const char* kValue = "org.a11y.atspi.Value";
inline constexpr const char* kText = "org.a11y.atspi.Text";
inline constexpr const char* kEditableText = "org.a11y.atspi.EditableText";
inline constexpr const char* kCollection = "org.a11y.atspi.Collection";

// The state set: one bit per state number.
using StateBits = std::array<uint32_t, 2>;
inline bool hasState(const StateBits& states, int state) {
  return state >= 0 && state < 64 && (states[static_cast<size_t>(state) / 32] >> (state % 32)) & 1u;
}

// Messages. Each returns nothing only when out of memory.
DBusMessage* callOn(const ObjectRef& object, const char* interface, const char* member);
DBusMessage* propertyGet(const ObjectRef& object, const char* interface, const char* property);
DBusMessage* propertySetDouble(const ObjectRef& object, const char* interface, const char* property, double value);
DBusMessage* propertySetBool(const ObjectRef& object, const char* interface, const char* property, bool value);
// Screen coordinates, or with windowCoords those of the object's window.
DBusMessage* withPointQuery(DBusMessage* message, int32_t x, int32_t y, bool windowCoords = false);
DBusMessage* screenExtents(const ObjectRef& object);
DBusMessage* windowExtents(const ObjectRef& object);
// Collection.GetMatches for the first descendant with all the states given
// (state numbers).
DBusMessage* firstMatch(const ObjectRef& object, const std::vector<int>& states);

// One object as an application's cache lists it (Cache.GetItems).
struct CacheItem {
  ObjectRef object;
  ObjectRef parent;
  int32_t childCount = 0;
  std::vector<std::string> interfaces;
  std::string name;
  uint32_t role = 0;
  std::string description;
  StateBits states{0, 0};
};

inline constexpr const char* kCachePath = "/org/a11y/atspi/cache";
inline constexpr const char* kCache = "org.a11y.atspi.Cache";

// Readers of a reply's body; nothing when it does not have that shape.
std::optional<std::vector<CacheItem>> readCacheItems(DBusMessage* reply, const std::string& defaultBus);
std::optional<ObjectRef> readObject(DBusMessage* reply, const std::string& defaultBus);
std::optional<std::vector<ObjectRef>> readObjects(DBusMessage* reply, const std::string& defaultBus);
std::optional<StateBits> readStates(DBusMessage* reply);
std::optional<std::vector<std::string>> readStrings(DBusMessage* reply);
std::optional<Rect> readExtents(DBusMessage* reply);
// A property's value from Properties.Get.
std::optional<std::string> readStringProperty(DBusMessage* reply);
std::optional<double> readDoubleProperty(DBusMessage* reply);
std::optional<int32_t> readIntProperty(DBusMessage* reply);

}  // namespace tarnwick::atspi
