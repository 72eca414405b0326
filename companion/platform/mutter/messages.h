#pragma once
// Mutter's remote-desktop and screen-cast calls as D-Bus messages, and
// readers for the answers and signals the companion uses.

#include <dbus/dbus.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::mutter {

inline constexpr const char* kRemoteDesktopName = "org.gnome.Mutter.RemoteDesktop";
inline constexpr const char* kRemoteDesktopPath = "/org/gnome/Mutter/RemoteDesktop";
inline constexpr const char* kRemoteDesktopSession = "org.gnome.Mutter.RemoteDesktop.Session";
inline constexpr const char* kScreenCastName = "org.gnome.Mutter.ScreenCast";
inline constexpr const char* kScreenCastPath = "/org/gnome/Mutter/ScreenCast";
inline constexpr const char* kScreenCastSession = "org.gnome.Mutter.ScreenCast.Session";
inline constexpr const char* kScreenCastStream = "org.gnome.Mutter.ScreenCast.Stream";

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

// A call to a method of mutter's (the service names the interface's first
// two parts); nothing when out of memory.
DBusMessage* mutterCall(const char* service, const std::string& path, const char* interface, const char* member);
// Appends an a{sv} of the options; false when out of memory.
bool appendOptions(DBusMessage* message, const std::vector<Option>& options);

// What SelectionOwnerChanged says: the types offered (none when the
// selection is empty) and whether this session owns it.
struct OwnerChange {
  std::vector<std::string> mimeTypes;
  bool sessionIsOwner = false;
};
std::optional<OwnerChange> readOwnerChange(DBusMessage* signal);

// The body's first value of these simple shapes; nothing otherwise.
std::optional<std::string> readObjectPath(DBusMessage* reply);
std::optional<uint32_t> readFirstUint(DBusMessage* message);
std::optional<uint64_t> readFirstUint64(DBusMessage* reply);
// A Properties.Get answer holding a string.
std::optional<std::string> readStringVariant(DBusMessage* reply);
// A descriptor handed over in the answer (the caller closes it).
std::optional<int> readFd(DBusMessage* reply);
// SelectionTransfer's mime type and serial.
std::optional<std::pair<std::string, uint32_t>> readTransfer(DBusMessage* signal);

}  // namespace tarnwick::mutter
