#include "companion/platform/kde/screenshot2.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>

#include "companion/platform/dbus/messages.h"
#include "companion/platform/linux/pixels.h"

namespace tarnwick::kde {
namespace {

constexpr const char* kPath = "/org/kde/KWin/ScreenShot2";
constexpr const char* kInterface = "org.kde.KWin.ScreenShot2";
constexpr int kVersionMs = 1000;
// KWin answers once the next frame is painted, then writes the pixels.
constexpr int kCaptureMs = 5000;
constexpr std::chrono::milliseconds kReadBound{5000};
// A workspace larger than this is not believed (16384 x 16384 RGBA).
constexpr uint64_t kMaxBytes = uint64_t{16384} * 16384 * 4;

// QImage's format numbers for 32-bit pixels.
constexpr uint32_t kFormatRgb32 = 4, kFormatArgb32 = 5, kFormatArgb32Premultiplied = 6;
constexpr uint32_t kFormatRgbx8888 = 16, kFormatRgba8888 = 17, kFormatRgba8888Premultiplied = 18;

// A D-Bus error's name and text.
std::string errorText(DBusMessage* message) {
  if (!message || dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_ERROR) return "";
  std::string text = dbus_message_get_error_name(message) ? dbus_message_get_error_name(message) : "an error";
  const char* detail = nullptr;
  if (dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &detail, DBUS_TYPE_INVALID) && detail && *detail)
    text += std::string(": ") + detail;
  return text;
}

// The a{sv} answer: the entries of the types KWin uses for its description.
RawShot describe(DBusMessage* message) {
  RawShot shot;
  DBusMessageIter args, dict;
  if (!dbus::firstArgument(message, args) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_ARRAY) return shot;
  for (dbus_message_iter_recurse(&args, &dict); dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY;
       dbus_message_iter_next(&dict)) {
    DBusMessageIter entry, value;
    dbus_message_iter_recurse(&dict, &entry);
    std::optional<std::string> key = dbus::stringAt(entry);
    if (!key || !dbus_message_iter_next(&entry)) continue;
    dbus::intoVariant(entry, value);
    int type = dbus_message_iter_get_arg_type(&value);
    if (type == DBUS_TYPE_UINT32) {
      uint32_t number = 0;
      dbus_message_iter_get_basic(&value, &number);
      if (*key == "width") shot.width = number;
      if (*key == "height") shot.height = number;
      if (*key == "stride") shot.stride = number;
      if (*key == "format") shot.format = number;
    } else if (type == DBUS_TYPE_STRING && *key == "type") {
      shot.type = *dbus::stringAt(value);
    }
  }
  return shot;
}

// Reads the pipe until it ends, `wanted` bytes came or the bound passed.
std::vector<uint8_t> readPipe(int fd, uint64_t wanted, std::string& error) {
  std::vector<uint8_t> bytes;
  bytes.reserve(wanted);
  auto deadline = std::chrono::steady_clock::now() + kReadBound;
  uint8_t chunk[65536];
  while (bytes.size() < wanted) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      error = "KWin wrote " + std::to_string(bytes.size()) + " of " + std::to_string(wanted) + " bytes in time";
      break;
    }
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  return bytes;
}

}  // namespace

std::optional<std::string> ScreenShot2::missing() {
  dbus::Reply reply = bus_.call(dbus::propertyGet(service_, kPath, kInterface, "Version"), kVersionMs);
  if (reply.ok()) return std::nullopt;
  if (reply.status() == dbus::CallStatus::Gone) return "KWin (" + service_ + ") is not on the session bus";
  if (reply.status() == dbus::CallStatus::TimedOut) return "KWin did not answer for org.kde.KWin.ScreenShot2 in time";
  return "KWin exports no org.kde.KWin.ScreenShot2 (it does only when it composites with OpenGL): " +
         errorText(reply.message());
}

std::optional<Image> ScreenShot2::captureWorkspace(bool withCursor, std::string& error) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    error = "pipe2 failed for the screenshot";
    return std::nullopt;
  }
  DBusMessage* call = dbus::methodCall(service_, kPath, kInterface, "CaptureWorkspace");
  bool built = call != nullptr;
  if (built) {
    DBusMessageIter args, dict, entry, value;
    dbus_message_iter_init_append(call, &args);
    const char* key = "include-cursor";
    dbus_bool_t cursor = withCursor;
    built = dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict) &&
            dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry) &&
            dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key) &&
            dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "b", &value) &&
            dbus_message_iter_append_basic(&value, DBUS_TYPE_BOOLEAN, &cursor) &&
            dbus_message_iter_close_container(&entry, &value) && dbus_message_iter_close_container(&dict, &entry) &&
            dbus_message_iter_close_container(&args, &dict) &&
            dbus_message_append_args(call, DBUS_TYPE_UNIX_FD, &ends[1], DBUS_TYPE_INVALID);
  }
  // The message holds its own copy of the write end: ours goes, so that the
  // pipe ends when KWin closes its copy.
  ::close(ends[1]);
  if (!built) {
    if (call) dbus_message_unref(call);
    ::close(ends[0]);
    error = "the CaptureWorkspace call could not be built";
    return std::nullopt;
  }
  dbus::Reply reply = bus_.call(call, kCaptureMs);
  if (!reply.ok()) {
    ::close(ends[0]);
    error = "CaptureWorkspace failed: " +
            (reply.status() == dbus::CallStatus::TimedOut ? std::string("no answer in time") : errorText(reply.message()));
    return std::nullopt;
  }
  RawShot shot = describe(reply.message());
  uint64_t wanted = uint64_t{shot.stride} * shot.height;
  if (wanted == 0 || wanted > kMaxBytes) {
    ::close(ends[0]);
    error = "CaptureWorkspace described no image it could write (" + std::to_string(shot.width) + "x" +
            std::to_string(shot.height) + ", stride " + std::to_string(shot.stride) + ")";
    return std::nullopt;
  }
  std::vector<uint8_t> bytes = readPipe(ends[0], wanted, error);
  ::close(ends[0]);
  return rawImage(shot, bytes, error);
}

std::optional<Image> rawImage(const RawShot& shot, const std::vector<uint8_t>& bytes, std::string& error) {
  if (shot.type != "raw") {
    error = "KWin's screenshot is of type '" + shot.type + "', not raw";
    return std::nullopt;
  }
  if (shot.width == 0 || shot.height == 0 || shot.stride < uint64_t{shot.width} * 4) {
    error = "KWin's screenshot has no rows of 32-bit pixels (" + std::to_string(shot.width) + "x" +
            std::to_string(shot.height) + ", stride " + std::to_string(shot.stride) + ")";
    return std::nullopt;
  }
  if (bytes.size() < uint64_t{shot.stride} * shot.height) {
    error = "KWin's screenshot ended after " + std::to_string(bytes.size()) + " of " +
            std::to_string(uint64_t{shot.stride} * shot.height) + " bytes";
    return std::nullopt;
  }
  // 32-bit words with blue lowest (little-endian ARGB32), or bytes in the
  // order R, G, B, A (RGBA8888).
  pixels::ByteOrder order;
  pixels::Alpha alpha = pixels::Alpha::Opaque;
  switch (shot.format) {
    case kFormatRgb32: order = pixels::kBgrx; break;
    case kFormatArgb32: order = {4, 2, 1, 0, 3}; alpha = pixels::Alpha::Kept; break;
    case kFormatArgb32Premultiplied: order = {4, 2, 1, 0, 3}; alpha = pixels::Alpha::Unpremultiplied; break;
    case kFormatRgbx8888: order = {4, 0, 1, 2, -1}; break;
    case kFormatRgba8888: order = {4, 0, 1, 2, 3}; alpha = pixels::Alpha::Kept; break;
    case kFormatRgba8888Premultiplied: order = {4, 0, 1, 2, 3}; alpha = pixels::Alpha::Unpremultiplied; break;
    default:
      error = "KWin's screenshot is in QImage format " + std::to_string(shot.format) + ", which is not read here";
      return std::nullopt;
  }
  pixels::Rows rows{static_cast<int>(shot.width), static_cast<int>(shot.height), static_cast<int>(shot.stride),
                    bytes.data(), false};
  return pixels::toRgba(rows, order, alpha);
}

}  // namespace tarnwick::kde
