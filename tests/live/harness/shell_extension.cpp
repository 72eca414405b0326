#include "tests/live/harness/shell_extension.h"

#include <dbus/dbus.h>

#include <memory>
#include <thread>

#include "tests/live/harness/live_process.h"

namespace tarnwick::live {
namespace {

constexpr const char* kName = "org.tarnwick.CompanionShell";
constexpr const char* kPath = "/org/tarnwick/CompanionShell";
constexpr const char* kInterface = "org.tarnwick.CompanionShell";
// Captures encode and copy a whole screen on a loaded machine.
constexpr int kCallTimeoutMs = 10000;

}  // namespace

// unique_ptr does not run its deleter on null, so a missing reply needs no check here.
struct ShellMessageUnref {
  void operator()(DBusMessage* m) const { dbus_message_unref(m); }
};
using Message = std::unique_ptr<DBusMessage, ShellMessageUnref>;

// One method call: its request, then its reply or error.
struct ShellExtension::Call {
  explicit Call(const char* method) : request(dbus_message_new_method_call(kName, kPath, kInterface, method)) {}

  // Both messages live as long as the Call. Strings that libdbus hands out point into the reply,
  // so they must be used or copied before the Call goes out of scope.
  Message request;
  Message reply;
};

uint32_t ShellImage::rgb(int32_t px, int32_t py) const {
  size_t at = static_cast<size_t>(py) * stride + static_cast<size_t>(px) * 4;
  // Tested before any byte is read, so an offset wrapped by a negative coordinate is not used.
  // With width 2 and stride 8, pixel (1, 1) starts at byte 12 and needs at least 15 bytes. The
  // value returned for a miss has its top byte set, which no real pixel has, so it cannot be taken
  // for black.
  if (px < 0 || py < 0 || px >= width || py >= height || at + 3 > pixels.size()) return 0xff000000u;
  // Takes the first three bytes as red, green and blue; the fourth is left out.
  return (uint32_t{pixels[at]} << 16) | (uint32_t{pixels[at + 1]} << 8) | pixels[at + 2];
}

DBusConnection* openTestBus(const std::string& address, std::string& error) {
  DBusError err;
  dbus_error_init(&err);
  DBusConnection* bus = dbus_connection_open_private(address.c_str(), &err);
  if (bus && !dbus_bus_register(bus, &err)) {
    closeTestBus(bus);
    bus = nullptr;
  }
  if (dbus_error_is_set(&err)) error = err.message;
  dbus_error_free(&err);
  return bus;
}

void closeTestBus(DBusConnection* bus) {
  if (!bus) return;
  dbus_connection_close(bus);
  dbus_connection_unref(bus);
}

ShellExtension::ShellExtension(const std::string& busAddress) { bus_ = openTestBus(busAddress, error_); }

ShellExtension::~ShellExtension() { closeTestBus(bus_); }

namespace {

// Sends the request and waits for its reply; the error's name and text
// land in `error`.
Message send(DBusConnection* bus, DBusMessage* request, std::string& error) {
  // Cleared first, so that an earlier failure does not show after a success.
  error.clear();
  if (!bus) {
    error = "not connected";
    return nullptr;
  }
  DBusError err;
  dbus_error_init(&err);
  // An error reply or a timeout arrives as a null message with err filled in.
  Message reply(dbus_connection_send_with_reply_and_block(bus, request, kCallTimeoutMs, &err));
  if (dbus_error_is_set(&err)) error = std::string(err.name) + ": " + err.message;
  dbus_error_free(&err);
  return reply;
}

}  // namespace

// For methods that answer with a single string. A reply of another type gives null with error_
// left empty, while text that does not parse gives a discarded value; callers test is_array(),
// which is false for both.
nlohmann::json ShellExtension::callJson(const char* method) {
  Call call(method);
  call.reply = send(bus_, call.request.get(), error_);
  const char* text = nullptr;
  if (!call.reply || !dbus_message_get_args(call.reply.get(), nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID))
    return nullptr;
  return nlohmann::json::parse(text, nullptr, false);
}

// Keeps two outcomes apart: nullopt means no usable answer came, false means the extension itself
// answered false.
std::optional<bool> ShellExtension::callBool(Call& call) {
  call.reply = send(bus_, call.request.get(), error_);
  dbus_bool_t value = false;
  if (!call.reply || !dbus_message_get_args(call.reply.get(), nullptr, DBUS_TYPE_BOOLEAN, &value, DBUS_TYPE_INVALID))
    return std::nullopt;
  return value != 0;
}

std::optional<uint32_t> ShellExtension::version() {
  Call call("GetVersion");
  call.reply = send(bus_, call.request.get(), error_);
  uint32_t value = 0;
  if (!call.reply || !dbus_message_get_args(call.reply.get(), nullptr, DBUS_TYPE_UINT32, &value, DBUS_TYPE_INVALID))
    return std::nullopt;
  return value;
}

nlohmann::json ShellExtension::listWindows() { return callJson("ListWindows"); }

nlohmann::json ShellExtension::listLayouts() { return callJson("ListLayouts"); }

// Asks for the list every 100 ms and takes a failed listing as no window yet. The deadline is
// looked at between listings, so a slow call can run past it. An entry without a pid counts as -1,
// which matches no process.
nlohmann::json ShellExtension::awaitWindowOf(int64_t pid) {
  auto deadline = deadlineIn();
  while (Clock::now() < deadline) {
    nlohmann::json windows = listWindows();
    if (windows.is_array()) {
      for (const auto& w : windows)
        if (w.value("pid", int64_t{-1}) == pid) return w;
    }
    std::this_thread::sleep_for(milliseconds(100));
  }
  return nullptr;
}

// Lists once, without waiting. Null covers both an unknown id and a failed listing; error() is
// empty in the first case.
nlohmann::json ShellExtension::window(uint32_t id) {
  nlohmann::json windows = listWindows();
  if (windows.is_array()) {
    for (const auto& w : windows)
      if (w.value("id", uint32_t{0}) == id) return w;
  }
  return nullptr;
}

std::optional<bool> ShellExtension::activateWindow(uint32_t id) {
  Call call("ActivateWindow");
  dbus_message_append_args(call.request.get(), DBUS_TYPE_UINT32, &id, DBUS_TYPE_INVALID);
  return callBool(call);
}

// Types and order here make up the D-Bus signature uiiii, which has to match the method's
// declaration in the extension.
std::optional<bool> ShellExtension::moveResizeWindow(uint32_t id, int32_t x, int32_t y, int32_t width, int32_t height) {
  Call call("MoveResizeWindow");
  dbus_message_append_args(call.request.get(), DBUS_TYPE_UINT32, &id, DBUS_TYPE_INT32, &x, DBUS_TYPE_INT32, &y,
                           DBUS_TYPE_INT32, &width, DBUS_TYPE_INT32, &height, DBUS_TYPE_INVALID);
  return callBool(call);
}

std::optional<bool> ShellExtension::selectLayout(uint32_t index) {
  Call call("SelectLayout");
  dbus_message_append_args(call.request.get(), DBUS_TYPE_UINT32, &index, DBUS_TYPE_INVALID);
  return callBool(call);
}

std::optional<bool> ShellExtension::addLayout(const std::string& type, const std::string& id) {
  Call call("AddLayout");
  // libdbus takes the address of a char pointer for a string, hence the locals; the text is copied
  // into the request.
  const char* t = type.c_str();
  const char* i = id.c_str();
  dbus_message_append_args(call.request.get(), DBUS_TYPE_STRING, &t, DBUS_TYPE_STRING, &i, DBUS_TYPE_INVALID);
  return callBool(call);
}

std::optional<bool> ShellExtension::commitText(const std::string& text) {
  Call call("CommitText");
  // D-Bus strings must be valid UTF-8 without embedded zero bytes, so the text has to be so too.
  const char* t = text.c_str();
  dbus_message_append_args(call.request.get(), DBUS_TYPE_STRING, &t, DBUS_TYPE_INVALID);
  return callBool(call);
}

std::vector<std::optional<bool>> ShellExtension::commitTextsAtOnce(const std::vector<std::string>& texts) {
  std::vector<DBusPendingCall*> pending;
  for (const std::string& text : texts) {
    Call call("CommitText");
    const char* t = text.c_str();
    dbus_message_append_args(call.request.get(), DBUS_TYPE_STRING, &t, DBUS_TYPE_INVALID);
    DBusPendingCall* answer = nullptr;
    if (!bus_ || !dbus_connection_send_with_reply(bus_, call.request.get(), &answer, kCallTimeoutMs)) answer = nullptr;
    pending.push_back(answer);
  }
  if (bus_) dbus_connection_flush(bus_);
  std::vector<std::optional<bool>> answers;
  for (DBusPendingCall* answer : pending) {
    std::optional<bool> value;
    if (answer) {
      dbus_pending_call_block(answer);
      Message reply(dbus_pending_call_steal_reply(answer));
      dbus_bool_t delivered = false;
      if (reply && dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_BOOLEAN, &delivered, DBUS_TYPE_INVALID))
        value = delivered != 0;
      dbus_pending_call_unref(answer);
    }
    answers.push_back(value);
  }
  return answers;
}

namespace {

// Reads "i... i stride, s format, ay pixels" after `leading` integers.
std::optional<ShellImage> readImage(DBusMessage* reply, int leading) {
  if (!reply) return std::nullopt;
  DBusMessageIter it;
  if (!dbus_message_iter_init(reply, &it)) return std::nullopt;
  // Room for the longest form: four leading integers and the stride.
  int32_t numbers[5] = {};
  // Each type is checked before its value is read, since get_basic writes whatever type is there.
  // A reply that ends early fails the check as well.
  for (int i = 0; i < leading + 1; ++i) {
    if (dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_INT32) return std::nullopt;
    dbus_message_iter_get_basic(&it, &numbers[i]);
    dbus_message_iter_next(&it);
  }
  ShellImage image;
  int n = 0;
  // Four leading integers are x, y, width, height; two are width and height alone, and x and y
  // stay 0. So 100, 50, 640, 480, 2560 reads as a 640x480 image at (100, 50) with 2560 bytes a
  // row.
  if (leading == 4) {
    image.x = numbers[n++];
    image.y = numbers[n++];
  }
  image.width = numbers[n++];
  image.height = numbers[n++];
  image.stride = numbers[n++];
  if (dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_STRING) return std::nullopt;
  const char* format = nullptr;
  dbus_message_iter_get_basic(&it, &format);
  image.format = format;
  dbus_message_iter_next(&it);
  if (dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY) return std::nullopt;
  DBusMessageIter bytes;
  dbus_message_iter_recurse(&it, &bytes);
  const uint8_t* data = nullptr;
  int length = 0;
  dbus_message_iter_get_fixed_array(&bytes, &data, &length);
  // data points into the reply, so the pixels are copied out while it is still held.
  image.pixels.assign(data, data + length);
  return image;
}

}  // namespace

std::optional<ShellImage> ShellExtension::captureScreen(bool cursor) {
  Call call("CaptureScreen");
  // Widened from bool because libdbus reads four bytes for a boolean.
  dbus_bool_t withCursor = cursor;
  dbus_message_append_args(call.request.get(), DBUS_TYPE_BOOLEAN, &withCursor, DBUS_TYPE_INVALID);
  call.reply = send(bus_, call.request.get(), error_);
  return readImage(call.reply.get(), 2);
}

std::optional<ShellImage> ShellExtension::captureWindow(uint32_t id) {
  Call call("CaptureWindow");
  dbus_message_append_args(call.request.get(), DBUS_TYPE_UINT32, &id, DBUS_TYPE_INVALID);
  call.reply = send(bus_, call.request.get(), error_);
  // The reply may be null after a failed call; readImage() turns that into nullopt.
  return readImage(call.reply.get(), 4);
}

}  // namespace tarnwick::live
