// The session's pointer on several monitors, against a stand-in for
// mutter's remote desktop, screen cast and display configuration on the
// test's own bus: which stream each motion goes on, at which point, and a
// new session once a monitor was added.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "companion/platform/gnome/mutter/current_state_message.h"
#include "companion/platform/gnome/mutter/mutter_session.h"
#include "companion/testing/bus_stand_in.h"
#include "companion/testing/private_bus.h"

namespace tarnwick::mutter {
namespace {

using testing::Screen;

// A motion as mutter received it.
struct Motion {
  std::string stream;
  double x = 0, y = 0;
};

// Mutter as far as placing the pointer needs: it answers at once, records
// each monitor asked for under a stream path naming its connector, and
// keeps the absolute motions it was sent.
class MonitorsMutter {
 public:
  MonitorsMutter(const std::string& address, std::vector<Screen> screens, uint32_t layoutMode)
      : screens_(std::move(screens)),
        layoutMode_(layoutMode),
        bus_(address, {kRemoteDesktopName, kScreenCastName, kDisplayConfigName},
             [this](DBusConnection* connection, DBusMessage* call) { answer(connection, call); },
             [this](DBusConnection* connection) { announce(connection); }) {}
  bool ready() const { return bus_.ready(); }

  // Another set of monitors, announced as mutter announces it.
  void change(std::vector<Screen> screens) {
    {
      std::lock_guard lock(mutex_);
      screens_ = std::move(screens);
    }
    changed_ = true;
  }
  std::vector<Motion> motions() {
    std::lock_guard lock(mutex_);
    return motions_;
  }
  int sessionsMade() const { return sessions_; }

 private:
  void announce(DBusConnection* connection) {
    if (!changed_.exchange(false)) return;
    DBusMessage* signal = dbus_message_new_signal(kDisplayConfigPath, kDisplayConfigName, "MonitorsChanged");
    dbus_connection_send(connection, signal, nullptr);
    dbus_message_unref(signal);
  }

  void answer(DBusConnection* connection, DBusMessage* call) {
    const char* member = dbus_message_get_member(call);
    DBusMessage* reply = dbus_message_new_method_return(call);
    std::string object;
    if (!std::strcmp(member, "CreateSession") && dbus_message_has_interface(call, kRemoteDesktopName)) {
      object = std::string(kRemoteDesktopPath) + "/Session/" + std::to_string(++sessions_);
    } else if (!std::strcmp(member, "CreateSession")) {
      object = std::string(kScreenCastPath) + "/Session/" + std::to_string(sessions_);
    } else if (!std::strcmp(member, "RecordMonitor")) {
      const char* connector = "";
      dbus_message_get_args(call, nullptr, DBUS_TYPE_STRING, &connector, DBUS_TYPE_INVALID);
      object = std::string(kScreenCastPath) + "/Stream/" + std::to_string(sessions_) + "_" +
               (*connector ? std::string(connector) : "primary");
      for (char& c : object) c = c == '-' ? '_' : c;
    } else if (!std::strcmp(member, "GetCurrentState")) {
      std::lock_guard lock(mutex_);
      testing::appendCurrentState(reply, screens_, layoutMode_);
    } else if (!std::strcmp(member, "Get")) {
      DBusMessageIter args, variant;
      const char* id = "session-id";
      dbus_message_iter_init_append(reply, &args);
      dbus_message_iter_open_container(&args, DBUS_TYPE_VARIANT, "s", &variant);
      dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, &id);
      dbus_message_iter_close_container(&args, &variant);
    } else if (!std::strcmp(member, "NotifyPointerMotionAbsolute")) {
      const char* stream = "";
      Motion motion;
      dbus_message_get_args(call, nullptr, DBUS_TYPE_STRING, &stream, DBUS_TYPE_DOUBLE, &motion.x, DBUS_TYPE_DOUBLE,
                            &motion.y, DBUS_TYPE_INVALID);
      motion.stream = stream;
      std::lock_guard lock(mutex_);
      motions_.push_back(motion);
    }
    if (!object.empty()) {
      const char* text = object.c_str();
      dbus_message_append_args(reply, DBUS_TYPE_OBJECT_PATH, &text, DBUS_TYPE_INVALID);
    }
    if (!dbus_message_get_no_reply(call)) dbus_connection_send(connection, reply, nullptr);
    dbus_message_unref(reply);
  }

  std::atomic<bool> changed_{false};
  std::mutex mutex_;
  std::vector<Screen> screens_;
  const uint32_t layoutMode_;
  std::vector<Motion> motions_;
  std::atomic<int> sessions_{0};
  tarnwick::testing::BusStandIn bus_;  // last: its thread stops first
};

const Screen kFirst{"Meta-0", 1920, 1080, 0, 0, 1, 0, true};
const Screen kScaled{"Meta-1", 2560, 1600, 1920, 0, 2, 0, false};

// Where a motion to the point went, on a fresh session.
Motion sentTo(MonitorsMutter& mutter, MutterSession& session, Point point) {
  EXPECT_TRUE(session.ensurePointer());
  EXPECT_TRUE(session.notifyMotionAbsolute(point));
  std::vector<Motion> motions = mutter.motions();
  return motions.empty() ? Motion{} : motions.back();
}

TEST(MutterSessionMonitors, EachMotionGoesOnTheStreamOfTheMonitorUnderThePoint) {
  struct Case {
    uint32_t layoutMode;
    Point point;
    const char* stream;  // the end of its path
    Point onStream;
  };
  // The scaled monitor is 2560x1600 of the layout in the physical mode and
  // 1280x800 in the logical mode, whose stream has two pixels a point.
  const Case cases[] = {
      {2, {100, 50}, "_Meta_0", {100, 50}},    {2, {2000, 100}, "_Meta_1", {80, 100}},
      {2, {4000, 1500}, "_Meta_1", {2080, 1500}}, {1, {2000, 100}, "_Meta_1", {160, 200}},
      {1, {1919, 1079}, "_Meta_0", {1919, 1079}}, {1, {5000, 5000}, "_Meta_0", {5000, 5000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("layout mode " + std::to_string(c.layoutMode) + ", point " + std::to_string(c.point.x));
    tarnwick::testing::PrivateBus daemon;
    ASSERT_TRUE(daemon.ready()) << daemon.error();
    MonitorsMutter mutter(daemon.address(), {kFirst, kScaled}, c.layoutMode);
    ASSERT_TRUE(mutter.ready());
    std::unique_ptr<MutterSession> session = MutterSession::open(daemon.address());
    ASSERT_TRUE(session);
    Motion motion = sentTo(mutter, *session, c.point);
    EXPECT_TRUE(motion.stream.ends_with(c.stream)) << motion.stream;
    EXPECT_EQ(motion.x, c.onStream.x);
    EXPECT_EQ(motion.y, c.onStream.y);
    EXPECT_TRUE(session->streamPath().value_or("").ends_with("_Meta_0")) << "the capture reads the primary monitor";
  }
}

TEST(MutterSessionMonitors, AMonitorAddedMakesANewSessionThatRecordsIt) {
  tarnwick::testing::PrivateBus daemon;
  ASSERT_TRUE(daemon.ready()) << daemon.error();
  MonitorsMutter mutter(daemon.address(), {kFirst}, 2);
  ASSERT_TRUE(mutter.ready());
  std::unique_ptr<MutterSession> session = MutterSession::open(daemon.address());
  ASSERT_TRUE(session);
  EXPECT_TRUE(sentTo(mutter, *session, {2000, 100}).stream.ends_with("_Meta_0"));  // on no monitor yet
  ASSERT_EQ(mutter.sessionsMade(), 1);

  mutter.change({kFirst, kScaled});
  // The announcement reaches the session's thread in its own time: the
  // layout it reads then has the new monitor.
  Motion motion;
  for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       std::chrono::steady_clock::now() < deadline && !motion.stream.ends_with("_Meta_1");) {
    motion = sentTo(mutter, *session, {2000, 100});
  }
  EXPECT_TRUE(motion.stream.ends_with("_Meta_1")) << motion.stream;
  EXPECT_EQ(motion.x, 80);
  EXPECT_EQ(mutter.sessionsMade(), 2);
}

}  // namespace
}  // namespace tarnwick::mutter
