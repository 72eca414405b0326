#include "companion/platform/dbus/bus.h"
#include "companion/platform/dbus/messages.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <vector>

#include "companion/testing/private_bus.h"

namespace tarnwick::dbus {
namespace {

// A socket that takes connections and never answers: an application that
// has stopped.
class SilentPeer {
 public:
  SilentPeer() {
    char dir[] = "/tmp/tarnwick-silent-XXXXXX";
    if (!mkdtemp(dir)) return;
    dir_ = dir;
    path_ = dir_ + "/socket";
    fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path_.copy(address.sun_path, sizeof address.sun_path - 1);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 8) != 0) path_.clear();
  }
  ~SilentPeer() {
    if (fd_ >= 0) close(fd_);
    if (!path_.empty()) unlink(path_.c_str());
    if (!dir_.empty()) rmdir(dir_.c_str());
  }
  std::string address() const { return "unix:path=" + path_; }
  bool ready() const { return !path_.empty(); }

 private:
  std::string dir_, path_;
  int fd_ = -1;
};

TEST(DbusBus, ABatchToAnApplicationThatNeverAnswersGivesUpOnce) {
  SilentPeer peer;
  ASSERT_TRUE(peer.ready());
  std::unique_ptr<Bus> bus = Bus::peer(peer.address());
  ASSERT_TRUE(bus);
  constexpr int kCalls = 40, kTimeoutMs = 100;
  auto start = std::chrono::steady_clock::now();
  std::vector<Pending> batch;
  for (int i = 0; i < kCalls; ++i) {
    batch.push_back(bus->send(methodCall(":1.1", "/org/a11y/atspi/accessible/root", "org.a11y.atspi.Accessible", "GetRole"),
                              kTimeoutMs));
  }
  for (Pending& pending : batch) EXPECT_EQ(pending.wait().status(), CallStatus::TimedOut);
  // Sent together, the calls give up together: not one timeout after another
  // (which would take kCalls times as long).
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, kCalls * kTimeoutMs / 1000.0 / 4) << "the batch waited the timeout call after call";
}

// DBUS_SESSION_BUS_ADDRESS names the bus for as long as it lives.
class SessionAddress {
 public:
  explicit SessionAddress(const std::string& address) {
    if (const char* was = std::getenv("DBUS_SESSION_BUS_ADDRESS")) was_ = was;
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  }
  ~SessionAddress() {
    if (was_.empty()) unsetenv("DBUS_SESSION_BUS_ADDRESS");
    else setenv("DBUS_SESSION_BUS_ADDRESS", was_.c_str(), 1);
  }

 private:
  std::string was_;
};

bool busAnswers(Bus& bus) {
  // The daemon drops a connection that calls before registering.
  return bus.call(methodCall(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "GetId"), 5000).ok();
}

TEST(DbusBus, ABusDaemonThatStoppedIsGivenUpWhenRegistering) {
  tarnwick::testing::PrivateBus daemon;
  ASSERT_TRUE(daemon.ready()) << daemon.error();
  SessionAddress session(daemon.address());
  std::unique_ptr<Bus> running = Bus::session();
  ASSERT_TRUE(running);
  EXPECT_TRUE(busAnswers(*running));

  daemon.stop();
  // libdbus's own registration would wait 25 s, or for ever while the
  // connection is authenticating.
  auto opening = std::async(std::launch::async, [] { return Bus::session() != nullptr; });
  bool finished = opening.wait_for(kRegisterBound + std::chrono::seconds(8)) == std::future_status::ready;
  daemon.resume();  // a registration still waiting ends now
  ASSERT_TRUE(finished) << "registering waited on a stopped bus";
  EXPECT_FALSE(opening.get());
}

TEST(DbusBus, OnlyLocalSocketsAreFollowed) {
  EXPECT_FALSE(Bus::peer("tcp:host=example.org,port=4000"));
  EXPECT_FALSE(Bus::peer(""));
}

}  // namespace
}  // namespace tarnwick::dbus
