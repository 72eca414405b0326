#pragma once
// KWin's org.kde.KWin.ScreenShot2 over D-Bus: the whole workspace's pixels,
// raw, written by KWin into a pipe the caller hands over, described by the
// call's answer (width, height, stride and a QImage format number). KWin
// exports it only when it composites with OpenGL, and answers only callers
// whose grant lists it in X-KDE-DBUS-Restricted-Interfaces.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "companion/platform/dbus/bus.h"
#include "companion/platform/screen_capture.h"

namespace tarnwick::kde {

// How KWin describes the pixels it writes.
struct RawShot {
  std::string type;  // "raw"
  uint32_t width = 0, height = 0, stride = 0, format = 0;
};

// The client of one KWin (or a stand-in with the same name and interface).
class ScreenShot2 {
 public:
  explicit ScreenShot2(dbus::Bus& bus, std::string service = "org.kde.KWin")
      : bus_(bus), service_(std::move(service)) {}

  // Why no capture can be asked for: KWin is not on the bus, or exports no
  // ScreenShot2; nothing when its Version answers.
  std::optional<std::string> missing();
  // The workspace (every output) in RGBA; nothing, with the reason (KWin's
  // own error name and text when it refused), when it cannot be had.
  std::optional<Image> captureWorkspace(bool withCursor, std::string& error);

 private:
  dbus::Bus& bus_;
  std::string service_;
};

// The RGBA image of the bytes KWin wrote; nothing, with the reason, for a
// type or format it does not know or too few bytes.
std::optional<Image> rawImage(const RawShot& shot, const std::vector<uint8_t>& bytes, std::string& error);

}  // namespace tarnwick::kde
