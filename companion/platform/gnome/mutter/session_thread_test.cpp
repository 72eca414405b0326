#include "companion/platform/gnome/mutter/session_thread.h"

#include <gtest/gtest.h>

#include <cstring>
#include <future>

#include "companion/testing/private_bus.h"

namespace tarnwick::mutter {
namespace {

using std::chrono::seconds;

// Bigger than any socket buffer the kernel allows (wmem_max), so that a
// bus that does not read leaves most of it queued.
constexpr size_t kBigSignalBytes = 12 << 20;
constexpr const char* kFlushInterface = "org.example.Flush";

// Another client of the bus that waits for the big signal.
class SignalListener {
 public:
  explicit SignalListener(const std::string& address) {
    connection_ = dbus_connection_open_private(address.c_str(), nullptr);
    if (connection_ && dbus_bus_register(connection_, nullptr)) {
      std::string rule = std::string("type='signal',interface='") + kFlushInterface + "'";
      dbus_bus_add_match(connection_, rule.c_str(), nullptr);
      dbus_connection_flush(connection_);
      ready_ = true;
    }
  }
  ~SignalListener() {
    if (!connection_) return;
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
  }
  bool ready() const { return ready_; }
  // Whether the signal came, with its whole body, within the wait.
  bool received(std::chrono::milliseconds wait) {
    for (auto end = std::chrono::steady_clock::now() + wait; std::chrono::steady_clock::now() < end;) {
      dbus_connection_read_write(connection_, 100);
      while (DBusMessage* message = dbus_connection_pop_message(connection_)) {
        const char* body = nullptr;
        bool big = dbus_message_is_signal(message, kFlushInterface, "Big") &&
                   dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &body, DBUS_TYPE_INVALID) &&
                   std::strlen(body) == kBigSignalBytes;
        dbus_message_unref(message);
        if (big) return true;
      }
    }
    return false;
  }

 private:
  DBusConnection* connection_ = nullptr;
  bool ready_ = false;
};

DBusMessage* bigSignal() {
  DBusMessage* message = dbus_message_new_signal("/org/example/Flush", kFlushInterface, "Big");
  std::string body(kBigSignalBytes, 'x');
  const char* text = body.c_str();
  dbus_message_append_args(message, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
  return message;
}

TEST(MutterSessionThread, ABusDaemonThatStoppedIsGivenUpWhenOpening) {
  tarnwick::testing::PrivateBus daemon;
  ASSERT_TRUE(daemon.ready()) << daemon.error();
  EXPECT_TRUE(SessionThread::open(daemon.address()));

  daemon.stop();
  auto opening = std::async(std::launch::async, [&] { return SessionThread::open(daemon.address()) != nullptr; });
  bool finished = opening.wait_for(dbus::kRegisterBound + seconds(8)) == std::future_status::ready;
  daemon.resume();  // a registration still waiting ends now
  ASSERT_TRUE(finished) << "opening waited on a stopped bus";
  EXPECT_FALSE(opening.get());
}

TEST(MutterSessionThread, ASendToABusThatStoppedReadingGivesUpAndGoesOnceItReads) {
  tarnwick::testing::PrivateBus daemon;
  ASSERT_TRUE(daemon.ready()) << daemon.error();
  SignalListener listener(daemon.address());
  ASSERT_TRUE(listener.ready());
  std::unique_ptr<SessionThread> thread = SessionThread::open(daemon.address());
  ASSERT_TRUE(thread);
  thread->start();

  daemon.stop();
  // The wait, margin included, is kFlushBound and 9 s.
  bool sent = thread->ask<bool>(
      [&] {
        thread->send(bigSignal());
        return true;
      },
      dbus::deadlineAfter(kFlushBound + seconds(9) - linux::kAnswerMargin), false);
  daemon.resume();  // a flush still waiting ends now
  EXPECT_TRUE(sent) << "the send waited on a bus that reads nothing";
  // What the socket did not take goes from the thread's loop, with no
  // further job to carry it.
  EXPECT_TRUE(listener.received(std::chrono::milliseconds(10000)));
}

}  // namespace
}  // namespace tarnwick::mutter
