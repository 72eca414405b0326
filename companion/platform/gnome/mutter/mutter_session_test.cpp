#include "companion/platform/gnome/mutter/mutter_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <set>
#include <thread>
#include <vector>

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

  explicit StalledMutter(const std::string& address) {
    connection_ = dbus_connection_open_private(address.c_str(), nullptr);
    if (!connection_ || !dbus_bus_register(connection_, nullptr)) return;
    for (const char* name : {kRemoteDesktopName, kScreenCastName}) {
      if (dbus_bus_request_name(connection_, name, DBUS_NAME_FLAG_DO_NOT_QUEUE, nullptr) !=
          DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
        return;
      }
    }
    ready_ = true;
    thread_ = std::thread([this] { run(); });
  }
  ~StalledMutter() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    for (auto& [due, reply] : held_) dbus_message_unref(reply);
    if (!connection_) return;
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
  }
  bool ready() const { return ready_; }

 private:
  using Clock = std::chrono::steady_clock;

  void run() {
    while (!stopping_) {
      dbus_connection_read_write(connection_, 10);
      while (DBusMessage* call = dbus_connection_pop_message(connection_)) {
        if (dbus_message_get_type(call) == DBUS_MESSAGE_TYPE_METHOD_CALL) answer(call);
        dbus_message_unref(call);
      }
      for (auto it = held_.begin(); it != held_.end();) {
        if (it->first > Clock::now()) {
          ++it;
          continue;
        }
        dbus_connection_send(connection_, it->second, nullptr);
        dbus_message_unref(it->second);
        it = held_.erase(it);
      }
      dbus_connection_flush(connection_);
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
    held_.emplace_back(Clock::now() + delay, reply);
  }

  DBusConnection* connection_ = nullptr;
  bool ready_ = false;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::vector<std::pair<Clock::time_point, DBusMessage*>> held_;  // thread only, after start
  std::set<std::string> recording_;                               // sessions with a screen cast
  std::string lastRemoteDesktop_;
  int made_ = 0;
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
