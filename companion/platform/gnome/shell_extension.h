#pragma once
// The companion's client of the project's GNOME Shell extension, which
// answers on the session bus what only the shell knows: the windows, the
// keyboard layouts, a window's own pixels, and text committed through the
// shell's input method. Every call waits a bounded time; an extension that
// is missing, disabled or too old is noticed, said once on standard error,
// and asked again now and then, since a user may enable it later (it then
// answers after the next login).

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "companion/platform/dbus/bus.h"
#include "companion/platform/gnome/shell_facts.h"
#include "companion/platform/screen_capture.h"

namespace tarnwick::gnome {

inline constexpr const char* kShellExtensionUuid = "companion-shell@tarnwick.org";
inline constexpr const char* kShellBusName = "org.tarnwick.CompanionShell";
inline constexpr const char* kShellPath = "/org/tarnwick/CompanionShell";
inline constexpr const char* kShellInterface = "org.tarnwick.CompanionShell";
// The interface version this companion speaks.
inline constexpr uint32_t kShellVersion = 1;

// A window's own pixels and where its buffer lies on screen.
struct WindowPixels {
  Point origin;
  Image image;
};

// How the extension answered the last time it was asked for its version.
enum class ShellState { Unknown, Ready, Missing, TooOld };

// What the extension's count of window changes tells since the previous look.
enum class ShellChange { Unknown, Quiet, Changed };

// The extension, reached over one private connection to the session bus.
// Used from one thread.
class ShellExtension {
 public:
  // bus may be null (no session bus): then nothing answers.
  explicit ShellExtension(std::unique_ptr<dbus::Bus> bus) : bus_(std::move(bus)) {}

  // Whether the extension answers with the interface this companion speaks.
  bool available();
  ShellState state() const { return state_; }
  // Whether the windows changed since the previous call: the extension
  // counts every window that comes, goes, moves, is resized, retitled,
  // minimised, focused or restacked, and every change of workspace, at the
  // moment it happens. Unknown without the extension (or the count).
  ShellChange windowChanges();

  std::optional<std::vector<ShellWindow>> windows();
  bool activate(uint32_t id);
  // Places the frame; a size of 0 keeps the window's size.
  bool moveResize(uint32_t id, const Rect& frame);
  std::optional<std::vector<ShellLayout>> layouts();
  bool selectLayout(uint32_t index);
  bool addLayout(const std::string& type, const std::string& id);
  std::optional<WindowPixels> captureWindow(uint32_t id);
  // Whether the text reached a focused text input; nothing when the
  // extension could not be asked.
  std::optional<bool> commitText(const std::string& text);

 private:
  // A call to the extension; a reply that failed because the extension is
  // gone makes the next call check again.
  dbus::Reply call(DBusMessage* message, int timeoutMs);
  DBusMessage* method(const char* member) const;
  std::optional<std::string> stringAnswer(const char* member);
  bool boolAnswer(DBusMessage* message);
  void say(ShellState state);

  std::unique_ptr<dbus::Bus> bus_;
  ShellState state_ = ShellState::Unknown;
  std::optional<uint32_t> serial_;  // the count at the previous look
  std::string serialOwner_;          // the bus connection that counted it
  std::chrono::steady_clock::time_point checkedAt_{};
};

// The RGBA image of pixels in one of the extension's byte orders: three or
// four bytes a pixel, named in memory order ("RGB", "RGBA", "BGRA", "ARGB",
// X for an ignored byte), "_PRE" after when the colours are premultiplied;
// nothing for another order or a short buffer.
std::optional<Image> rgbaOfShellPixels(const uint8_t* bytes, size_t size, int width, int height, int stride,
                                       const std::string& format);

}  // namespace tarnwick::gnome
