#include "companion/platform/gnome/mutter/mutter_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <set>
#include <thread>
#include <vector>

#include "companion/testing/bus_stand_in.h"
#include "companion/testing/private_bus.h"

namespace tarnwick::mutter {
namespace {

using std::chrono::milliseconds;

// A stand-in for mutter's remote desktop and screen cast on the test's own
// bus, stalled by a loaded machine: it answers every call late, though
// within the companion's bound for that call, and never starts a session
// that records the screen. Each step then takes nearly its own bound, and
// only a bound on the whole stops the steps adding up.
class StalledMutter {
 public:
  static constexpr milliseconds kAnswerDelay{800};  // a call's own bound is 1 s
  static constexpr milliseconds kStartDelay{2400};  // Start's is 3 s

  explicit StalledMutter(const std::string& address)
      : bus_(address, {kRemoteDesktopName, kScreenCastName}, [this](DBusConnection*, DBusMessage* call) { answer(call); },
             [this](DBusConnection* connection) { sendDue(connection); }) {}
  bool ready() const { return bus_.ready(); }

 private:
  using Clock = std::chrono::steady_clock;
  struct Unref {
    void operator()(DBusMessage* m) const { dbus_message_unref(m); }
  };
  using Held = std::unique_ptr<DBusMessage, Unref>;

  // Sends the answers whose time has come.
  void sendDue(DBusConnection* connection) {
    for (auto it = held_.begin(); it != held_.end();) {
      if (it->first > Clock::now()) {
        ++it;
        continue;
      }
      dbus_connection_send(connection, it->second.get(), nullptr);
      it = held_.erase(it);
    }
  }

  // Holds back the answer the companion expects of the call, if any.
  void answer(DBusMessage* call) {
    const char* member = dbus_message_get_member(call);
    const char* path = dbus_message_get_path(call);
    std::string object;
    milliseconds delay = kAnswerDelay;
    if (!std::strcmp(member, "CreateSession") && dbus_message_has_interface(call, kRemoteDesktopName)) {
      object = std::string(kRemoteDesktopPath) + "/Session/" + std::to_string(++made_);
    } else if (!std::strcmp(member, "CreateSession")) {
      object = std::string(kScreenCastPath) + "/Session/" + std::to_string(++made_);
    } else if (!std::strcmp(member, "RecordMonitor")) {
      object = std::string(kScreenCastPath) + "/Stream/" + std::to_string(++made_);
      recording_.insert(lastRemoteDesktop_);
    } else if (!std::strcmp(member, "Start")) {
      if (recording_.count(path)) return;  // the stream never comes up
      delay = kStartDelay;
    } else if (!std::strcmp(member, "Stop")) {
      return;
    }
    DBusMessage* reply = dbus_message_new_method_return(call);
    if (!object.empty()) {
      const char* text = object.c_str();
      dbus_message_append_args(reply, DBUS_TYPE_OBJECT_PATH, &text, DBUS_TYPE_INVALID);
      if (dbus_message_has_interface(call, kRemoteDesktopName)) lastRemoteDesktop_ = object;
    } else if (!std::strcmp(member, "Get")) {
      DBusMessageIter args, variant;
      const char* id = "stalled";
      dbus_message_iter_init_append(reply, &args);
      dbus_message_iter_open_container(&args, DBUS_TYPE_VARIANT, "s", &variant);
      dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, &id);
      dbus_message_iter_close_container(&args, &variant);
    }
    held_.emplace_back(Clock::now() + delay, Held(reply));
  }

  std::vector<std::pair<Clock::time_point, Held>> held_;  // thread only
  std::set<std::string> recording_;                       // sessions with a screen cast
  std::string lastRemoteDesktop_;
  int made_ = 0;
  tarnwick::testing::BusStandIn bus_;  // last: its thread stops first
};

TEST(MutterSessionEnsure, StepsThatEachStallNearTheirOwnBoundEndByTheWholeBound) {
  tarnwick::testing::PrivateBus daemon;
  ASSERT_TRUE(daemon.ready()) << daemon.error();
  StalledMutter mutter(daemon.address());
  ASSERT_TRUE(mutter.ready());
  std::unique_ptr<MutterSession> session = MutterSession::open(daemon.address());
  ASSERT_TRUE(session);

  // The cast's session never starts; the one without a cast would, after
  // nine late answers and a late Start (about 13 s in all): the pointer
  // cannot be placed either way.
  auto placing = std::async(std::launch::async, [&] { return session->ensurePointer(); });
  ASSERT_EQ(placing.wait_for(kEnsureBound + std::chrono::seconds(3)), std::future_status::ready)
      << "making the session outlasted its bound";
  EXPECT_FALSE(placing.get());
}

}  // namespace
}  // namespace tarnwick::mutter
