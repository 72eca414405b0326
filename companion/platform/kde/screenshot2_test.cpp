// The ScreenShot2 client against a stand-in KWin on a private bus that
// follows KWin's published interface: Version, CaptureWorkspace with an
// a{sv} of options and a pipe, an a{sv} describing the raw pixels, the
// pixels written into the pipe after the answer. This machine's KWin never
// exports ScreenShot2 (it composites without OpenGL), so this is where the
// client's capture path is checked.

#include "companion/platform/kde/screenshot2.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "companion/testing/bus_stand_in.h"
#include "companion/testing/private_bus.h"

namespace tarnwick::kde {
namespace {

// What the stand-in does with a capture.
enum class Serve { Pixels, Refuse, ShortWrite };

// A stand-in for KWin's screenshot interface, served on a thread of its own.
class StandInKwin {
 public:
  StandInKwin(const std::string& address, bool exported, Serve serve, RawShot shot, std::vector<uint8_t> pixels)
      : exported_(exported),
        serve_(serve),
        shot_(shot),
        pixels_(std::move(pixels)),
        bus_(address, {"org.kde.KWin"}, [this](DBusConnection* connection, DBusMessage* call) {
          connection_ = connection;
          answer(call);
        }) {}
  bool ready() const { return bus_.ready(); }
  std::optional<bool> cursorAsked() const { return cursor_.load() < 0 ? std::nullopt : std::optional<bool>(cursor_ == 1); }

 private:
  void answer(DBusMessage* call) {
    bool ours = exported_ && dbus_message_has_path(call, "/org/kde/KWin/ScreenShot2");
    if (ours && dbus_message_is_method_call(call, DBUS_INTERFACE_PROPERTIES, "Get")) return version(call);
    if (ours && dbus_message_is_method_call(call, "org.kde.KWin.ScreenShot2", "CaptureWorkspace")) return capture(call);
    reply(dbus_message_new_error(call, DBUS_ERROR_UNKNOWN_OBJECT, "No such object path '/org/kde/KWin/ScreenShot2'"));
  }
  void version(DBusMessage* call) {
    DBusMessage* answer = dbus_message_new_method_return(call);
    DBusMessageIter args, variant;
    dbus_uint32_t number = 4;
    dbus_message_iter_init_append(answer, &args);
    dbus_message_iter_open_container(&args, DBUS_TYPE_VARIANT, "u", &variant);
    dbus_message_iter_append_basic(&variant, DBUS_TYPE_UINT32, &number);
    dbus_message_iter_close_container(&args, &variant);
    reply(answer);
  }
  void capture(DBusMessage* call) {
    DBusMessageIter args, dict;
    int fd = -1;
    dbus_message_iter_init(call, &args);
    for (dbus_message_iter_recurse(&args, &dict); dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY;
         dbus_message_iter_next(&dict)) {
      DBusMessageIter entry, value;
      const char* key = nullptr;
      dbus_message_iter_recurse(&dict, &entry);
      dbus_message_iter_get_basic(&entry, &key);
      dbus_message_iter_next(&entry);
      dbus_message_iter_recurse(&entry, &value);
      dbus_bool_t flag = false;
      if (std::string(key) == "include-cursor" && dbus_message_iter_get_arg_type(&value) == DBUS_TYPE_BOOLEAN) {
        dbus_message_iter_get_basic(&value, &flag);
        cursor_ = flag ? 1 : 0;
      }
    }
    dbus_message_iter_next(&args);
    if (dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_UNIX_FD) dbus_message_iter_get_basic(&args, &fd);
    if (serve_ == Serve::Refuse) {
      if (fd >= 0) ::close(fd);
      return reply(dbus_message_new_error(call, "org.kde.KWin.ScreenShot2.Error.NoAuthorized",
                                          "The process is not authorized to take a screenshot"));
    }
    DBusMessage* answer = dbus_message_new_method_return(call);
    DBusMessageIter out, results;
    dbus_message_iter_init_append(answer, &out);
    dbus_message_iter_open_container(&out, DBUS_TYPE_ARRAY, "{sv}", &results);
    entry(results, "type", shot_.type);
    entry(results, "width", shot_.width);
    entry(results, "height", shot_.height);
    entry(results, "stride", shot_.stride);
    entry(results, "format", shot_.format);
    dbus_message_iter_close_container(&out, &results);
    reply(answer);
    // As KWin does: the pixels after the answer, then the pipe closed.
    size_t count = serve_ == Serve::ShortWrite ? pixels_.size() / 2 : pixels_.size();
    for (size_t done = 0; fd >= 0 && done < count;) {
      ssize_t n = ::write(fd, pixels_.data() + done, count - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    if (fd >= 0) ::close(fd);
  }
  static void entry(DBusMessageIter& dict, const char* key, const std::string& text) {
    DBusMessageIter e, v;
    const char* value = text.c_str();
    dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &e);
    dbus_message_iter_append_basic(&e, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&e, DBUS_TYPE_VARIANT, "s", &v);
    dbus_message_iter_append_basic(&v, DBUS_TYPE_STRING, &value);
    dbus_message_iter_close_container(&e, &v);
    dbus_message_iter_close_container(&dict, &e);
  }
  static void entry(DBusMessageIter& dict, const char* key, uint32_t number) {
    DBusMessageIter e, v;
    dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &e);
    dbus_message_iter_append_basic(&e, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&e, DBUS_TYPE_VARIANT, "u", &v);
    dbus_message_iter_append_basic(&v, DBUS_TYPE_UINT32, &number);
    dbus_message_iter_close_container(&e, &v);
    dbus_message_iter_close_container(&dict, &e);
  }
  void reply(DBusMessage* message) {
    dbus_connection_send(connection_, message, nullptr);
    dbus_connection_flush(connection_);
    dbus_message_unref(message);
  }

  bool exported_;
  Serve serve_;
  RawShot shot_;
  std::vector<uint8_t> pixels_;
  DBusConnection* connection_ = nullptr;  // the stand-in's, set on its thread for each answer
  std::atomic<int> cursor_{-1};
  tarnwick::testing::BusStandIn bus_;  // last: its thread stops first
};

// 2 x 2 pixels of little-endian ARGB32 (B, G, R, A in memory) in rows of 12
// bytes: the 4 bytes of padding must not show.
const RawShot kShot{"raw", 2, 2, 12, 5};
const std::vector<uint8_t> kPixels = {
    0x00, 0x00, 0xff, 0xff, 0x00, 0xff, 0x00, 0xff, 0xee, 0xee, 0xee, 0xee,  // red, green, padding
    0xff, 0x00, 0x00, 0xff, 0x10, 0x20, 0x30, 0xff, 0xee, 0xee, 0xee, 0xee,  // blue, (0x30, 0x20, 0x10)
};
const std::vector<uint8_t> kRgba = {0xff, 0, 0, 0xff, 0, 0xff, 0, 0xff, 0, 0, 0xff, 0xff, 0x30, 0x20, 0x10, 0xff};

class ScreenShot2Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bus.ready()) << bus.error();
    client = dbus::Bus::open(bus.address());
    ASSERT_NE(client, nullptr);
  }
  testing::PrivateBus bus;
  std::unique_ptr<dbus::Bus> client;
};

TEST_F(ScreenShot2Test, ReadsTheWorkspacesRawPixelsFromThePipe) {
  StandInKwin kwin(bus.address(), true, Serve::Pixels, kShot, kPixels);
  ASSERT_TRUE(kwin.ready());
  ScreenShot2 shot(*client);
  EXPECT_EQ(shot.missing(), std::nullopt);
  std::string error;
  std::optional<Image> image = shot.captureWorkspace(true, error);
  ASSERT_TRUE(image) << error;
  EXPECT_EQ(image->width, 2);
  EXPECT_EQ(image->height, 2);
  EXPECT_EQ(image->rgba, kRgba);
  EXPECT_EQ(kwin.cursorAsked(), true);
}

TEST_F(ScreenShot2Test, EachFailureSaysWhatKwinLacksOrSaid) {
  {
    // No KWin on the bus at all.
    ScreenShot2 shot(*client);
    EXPECT_NE(shot.missing().value_or("").find("is not on the session bus"), std::string::npos) << *shot.missing();
  }
  {
    // KWin without OpenGL: no such object.
    StandInKwin kwin(bus.address(), false, Serve::Pixels, kShot, kPixels);
    ASSERT_TRUE(kwin.ready());
    std::string why = ScreenShot2(*client).missing().value_or("");
    EXPECT_NE(why.find("exports no org.kde.KWin.ScreenShot2"), std::string::npos) << why;
    EXPECT_NE(why.find("OpenGL"), std::string::npos) << why;
  }
  struct Case {
    Serve serve;
    const char* said;
  } cases[] = {
      {Serve::Refuse, "org.kde.KWin.ScreenShot2.Error.NoAuthorized: The process is not authorized"},
      {Serve::ShortWrite, "ended after 12 of 24 bytes"},
  };
  for (const Case& c : cases) {
    StandInKwin kwin(bus.address(), true, c.serve, kShot, kPixels);
    ASSERT_TRUE(kwin.ready());
    std::string error;
    EXPECT_FALSE(ScreenShot2(*client).captureWorkspace(false, error));
    EXPECT_NE(error.find(c.said), std::string::npos) << error;
  }
}

TEST(ScreenShot2Pixels, FormatsAreReadByTheirByteOrderAndUnknownOnesRefused) {
  const std::vector<uint8_t> one = {0x10, 0x20, 0x30, 0x80};
  struct Case {
    uint32_t format;
    std::vector<uint8_t> rgba;  // empty: refused
  } cases[] = {
      {4, {0x30, 0x20, 0x10, 0xff}},   // RGB32: B G R x
      {5, {0x30, 0x20, 0x10, 0x80}},   // ARGB32: B G R A
      {16, {0x10, 0x20, 0x30, 0xff}},  // RGBX8888: R G B x
      {17, {0x10, 0x20, 0x30, 0x80}},  // RGBA8888: R G B A
      {13, {}},                        // RGB888: 24-bit, not read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    std::string error;
    std::optional<Image> image = rawImage({"raw", 1, 1, 4, c.format}, one, error);
    if (c.rgba.empty()) {
      EXPECT_FALSE(image);
      EXPECT_NE(error.find("QImage format 13"), std::string::npos) << error;
    } else {
      ASSERT_TRUE(image) << error;
      EXPECT_EQ(image->rgba, c.rgba);
    }
  }
  std::string error;
  EXPECT_FALSE(rawImage({"png", 1, 1, 4, 5}, one, error));
  EXPECT_NE(error.find("not raw"), std::string::npos) << error;
}

}  // namespace
}  // namespace tarnwick::kde
