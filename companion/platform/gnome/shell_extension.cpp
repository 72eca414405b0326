#include "companion/platform/gnome/shell_extension.h"

#include <algorithm>
#include <string>

#include "common/unicode.h"
#include "companion/platform/dbus/messages.h"
#include "companion/platform/diagnostics.h"
#include "companion/platform/linux/pixels.h"

namespace tarnwick::gnome {
namespace {

using dbus::CallStatus;
using dbus::Reply;

// Questions answer in milliseconds; a picture of a large window takes longer
// on a busy machine.
constexpr int kCallMs = 1000;
// A commit is answered after the stage's next update has handed it to the
// client (the extension waits at most a second for that update).
constexpr int kCommitMs = 3000;
constexpr int kCaptureMs = 3000;
// How often a missing or old extension is asked again.
constexpr std::chrono::seconds kRecheck{2};
// 16384 bounds both the frames sent and the pictures accepted. It keeps width * channels at 65536
// or less, so that product fits an int.
constexpr int kLargestSide = 1 << 14;

// These two statuses make call() drop the Ready state; another failed status leaves it, and the
// next question goes out as usual.
bool gone(CallStatus status) { return status == CallStatus::Gone || status == CallStatus::NoObject; }

}  // namespace

void ShellExtension::say(ShellState state) {
  if (state == state_) return;
  bool cameBack = state_ == ShellState::Missing || state_ == ShellState::TooOld;
  state_ = state;
  if (state == ShellState::Missing) {
    log(std::string("the GNOME Shell extension ") + kShellExtensionUuid +
        " does not answer; windows, layouts and text beyond the keyboard layout are unavailable until it is "
        "enabled (and the user logs in again)");
  } else if (state == ShellState::TooOld) {
    log(std::string("the GNOME Shell extension ") + kShellExtensionUuid + " is too old (interface " +
        std::to_string(kShellVersion) + " needed)");
  } else if (state == ShellState::Ready && cameBack) {
    log(std::string("the GNOME Shell extension ") + kShellExtensionUuid + " answers");
  }
}

DBusMessage* ShellExtension::method(const char* member) const {
  return dbus::methodCall(kShellBusName, kShellPath, kShellInterface, member);
}

bool ShellExtension::available() {
  if (!bus_) return false;
  auto now = std::chrono::steady_clock::now();
  if (state_ == ShellState::Ready) return true;
  if (state_ != ShellState::Unknown && now - checkedAt_ < kRecheck) return false;
  checkedAt_ = now;
  Reply reply = bus_->call(method("GetVersion"), kCallMs);
  std::optional<uint32_t> version = reply.ok() ? dbus::readUint(reply.message()) : std::nullopt;
  if (!version) {
    say(ShellState::Missing);
    return false;
  }
  say(*version >= kShellVersion ? ShellState::Ready : ShellState::TooOld);
  return state_ == ShellState::Ready;
}

// Takes over the message: callers do not unref it afterwards, so the path that sends nothing has
// to release it here. The default Reply returned then is handled by callers like any failed one.
Reply ShellExtension::call(DBusMessage* message, int timeoutMs) {
  if (!available()) {
    if (message) dbus_message_unref(message);
    return Reply();
  }
  Reply reply = bus_->call(message, timeoutMs);
  if (gone(reply.status())) {
    // The shell restarted or the extension was turned off: ask again first.
    checkedAt_ = std::chrono::steady_clock::now();
    say(ShellState::Missing);
  }
  return reply;
}

ShellChange ShellExtension::windowChanges() {
  Reply reply = call(method("GetWindowsSerial"), kCallMs);
  std::optional<uint32_t> serial = reply.ok() ? dbus::readUint(reply.message()) : std::nullopt;
  if (!serial) {
    serial_.reset();
    return ShellChange::Unknown;
  }
  // A restarted shell counts afresh: its count means nothing against the
  // old one's, and its connection is another.
  const char* sender = dbus_message_get_sender(reply.message());
  std::string owner = sender ? sender : "";
  bool same = serial_ == *serial && serialOwner_ == owner;
  serial_ = *serial;
  serialOwner_ = owner;
  return same ? ShellChange::Quiet : ShellChange::Changed;
}

std::optional<std::string> ShellExtension::stringAnswer(const char* member) {
  Reply reply = call(method(member), kCallMs);
  const char* text = nullptr;
  if (!reply.ok() || !dbus_message_get_args(reply.message(), nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID)) {
    return std::nullopt;
  }
  // Copied because the text belongs to the reply message, which does not outlive this function.
  return std::string(text ? text : "");
}

bool ShellExtension::boolAnswer(DBusMessage* message) {
  Reply reply = call(message, kCallMs);
  return reply.ok() && dbus::readBool(reply.message()).value_or(false);
}

// Nothing means the question failed or the answer was no list; an empty vector means the shell
// reported no usable windows.
std::optional<std::vector<ShellWindow>> ShellExtension::windows() {
  std::optional<std::string> json = stringAnswer("ListWindows");
  if (!json) return std::nullopt;
  return parseShellWindows(*json);
}

bool ShellExtension::activate(uint32_t id) {
  return boolAnswer(dbus::withUint(method("ActivateWindow"), id));
}

bool ShellExtension::moveResize(uint32_t id, const Rect& frame) {
  // Bounds each value to -16384..16384 before narrowing to the 32-bit integers of the message. A
  // size of 0 passes unchanged, which keeps its special meaning.
  auto clamp = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -kLargestSide, kLargestSide)); };
  int32_t x = clamp(frame.origin.x), y = clamp(frame.origin.y);
  int32_t width = clamp(frame.size.width), height = clamp(frame.size.height);
  DBusMessage* message = method("MoveResizeWindow");
  if (message) {
    dbus_message_append_args(message, DBUS_TYPE_UINT32, &id, DBUS_TYPE_INT32, &x, DBUS_TYPE_INT32, &y,
                             DBUS_TYPE_INT32, &width, DBUS_TYPE_INT32, &height, DBUS_TYPE_INVALID);
  }
  return boolAnswer(message);
}

std::optional<std::vector<ShellLayout>> ShellExtension::layouts() {
  std::optional<std::string> json = stringAnswer("ListLayouts");
  if (!json) return std::nullopt;
  return parseShellLayouts(*json);
}

bool ShellExtension::selectLayout(uint32_t index) {
  return boolAnswer(dbus::withUint(method("SelectLayout"), index));
}

bool ShellExtension::addLayout(const std::string& type, const std::string& id) {
  // libdbus refuses (loudly) strings that are not UTF-8.
  if (!isValidUtf8(type) || !isValidUtf8(id)) return false;
  // libdbus takes strings by the address of a char pointer, hence the named locals; both strings
  // must live until the arguments are appended.
  const char* t = type.c_str();
  const char* i = id.c_str();
  DBusMessage* message = method("AddLayout");
  if (message) dbus_message_append_args(message, DBUS_TYPE_STRING, &t, DBUS_TYPE_STRING, &i, DBUS_TYPE_INVALID);
  return boolAnswer(message);
}

std::optional<WindowPixels> ShellExtension::captureWindow(uint32_t id) {
  Reply reply = call(dbus::withUint(method("CaptureWindow"), id), kCaptureMs);
  int32_t x = 0, y = 0, width = 0, height = 0, stride = 0;
  const char* format = nullptr;
  const uint8_t* bytes = nullptr;
  int length = 0;
  if (!reply.ok() || !dbus_message_get_args(reply.message(), nullptr, DBUS_TYPE_INT32, &x, DBUS_TYPE_INT32, &y,
                                            DBUS_TYPE_INT32, &width, DBUS_TYPE_INT32, &height, DBUS_TYPE_INT32,
                                            &stride, DBUS_TYPE_STRING, &format, DBUS_TYPE_ARRAY, DBUS_TYPE_BYTE,
                                            &bytes, &length, DBUS_TYPE_INVALID)) {
    return std::nullopt;
  }
  std::optional<Image> image =
      rgbaOfShellPixels(bytes, static_cast<size_t>(length), width, height, stride, format ? format : "");
  if (!image) return std::nullopt;
  return WindowPixels{{static_cast<double>(x), static_cast<double>(y)}, std::move(*image)};
}

std::optional<bool> ShellExtension::commitText(const std::string& text) {
  if (!isValidUtf8(text)) return false;
  Reply reply = call(dbus::withString(method("CommitText"), text), kCommitMs);
  return reply.ok() ? dbus::readBool(reply.message()) : std::nullopt;
}

std::optional<Image> rgbaOfShellPixels(const uint8_t* bytes, size_t size, int width, int height, int stride,
                                       const std::string& format) {
  constexpr std::string_view kPremultiplied = "_PRE";
  bool premultiplied = format.ends_with(kPremultiplied);
  std::string order = premultiplied ? format.substr(0, format.size() - kPremultiplied.size()) : format;
  if (order.size() != 3 && order.size() != 4) return std::nullopt;
  const int channels = static_cast<int>(order.size());
  if (width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide || stride < width * channels) {
    return std::nullopt;
  }
  if (size < static_cast<size_t>(stride) * static_cast<size_t>(height - 1) + static_cast<size_t>(width * channels)) {
    return std::nullopt;
  }
  // Where each of R, G, B and A sits in a pixel; -1 for no alpha.
  int at[4] = {-1, -1, -1, -1};
  for (int i = 0; i < channels; ++i) {
    switch (order[static_cast<size_t>(i)]) {
      case 'R': at[0] = i; break;
      case 'G': at[1] = i; break;
      case 'B': at[2] = i; break;
      case 'A': at[3] = i; break;
      case 'X': break;
      default: return std::nullopt;
    }
  }
  if (at[0] < 0 || at[1] < 0 || at[2] < 0) return std::nullopt;
  return pixels::toRgba(pixels::Rows{width, height, stride, bytes}, pixels::ByteOrder{channels, at[0], at[1], at[2], at[3]},
                        premultiplied ? pixels::Alpha::Unpremultiplied : pixels::Alpha::Kept);
}

}  // namespace tarnwick::gnome
