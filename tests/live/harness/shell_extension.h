#pragma once
// The project's GNOME Shell extension as the tests reach it: its D-Bus
// interface on a GNOME test desktop's session bus, called with libdbus
// (nothing shared with the companion), every call bounded by a timeout.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct DBusConnection;

namespace tarnwick::live {

// The pixels a capture method answered.
struct ShellImage {
  int32_t x = 0, y = 0;  // the window's buffer origin on screen (windows only)
  int32_t width = 0, height = 0, stride = 0;
  std::string format;  // byte order of a pixel, "RGBA"
  std::vector<uint8_t> pixels;

  // The pixel at (x, y) of the image as 0xRRGGBB.
  uint32_t rgb(int32_t px, int32_t py) const;
};

// A private connection to the session bus at the address, registered;
// null with the reason in `error` when it cannot be had. Closed with
// closeTestBus.
DBusConnection* openTestBus(const std::string& address, std::string& error);
void closeTestBus(DBusConnection* bus);

class ShellExtension {
 public:
  // Connects to the session bus at the address (the desktop's own).
  explicit ShellExtension(const std::string& busAddress);
  ~ShellExtension();
  ShellExtension(const ShellExtension&) = delete;
  ShellExtension& operator=(const ShellExtension&) = delete;

  bool connected() const { return bus_ != nullptr; }
  // The last call's D-Bus error name and message, empty after a success.
  const std::string& error() const { return error_; }

  std::optional<uint32_t> version();
  // The parsed JSON answers; null when the call failed.
  nlohmann::json listWindows();
  nlohmann::json listLayouts();
  // The first window of the process in the list (front to back); null when
  // none is listed before the deadline.
  nlohmann::json awaitWindowOf(int64_t pid);
  nlohmann::json window(uint32_t id);

  std::optional<bool> activateWindow(uint32_t id);
  std::optional<bool> moveResizeWindow(uint32_t id, int32_t x, int32_t y, int32_t width, int32_t height);
  std::optional<bool> selectLayout(uint32_t index);
  std::optional<bool> addLayout(const std::string& type, const std::string& id);
  std::optional<bool> commitText(const std::string& text);
  // Every text's commit sent before any answer is read, as a busy machine
  // may deliver them to the shell together; the answers in order.
  std::vector<std::optional<bool>> commitTextsAtOnce(const std::vector<std::string>& texts);
  std::optional<ShellImage> captureScreen(bool cursor);
  std::optional<ShellImage> captureWindow(uint32_t id);

 private:
  struct Call;
  nlohmann::json callJson(const char* method);
  std::optional<bool> callBool(Call& call);

  DBusConnection* bus_ = nullptr;
  std::string error_;
};

}  // namespace tarnwick::live
