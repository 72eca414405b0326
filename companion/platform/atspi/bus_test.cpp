/*
 * Connects to a real Unix socket on which nothing answers, to check that calls sent as a batch
 * share one wait, and separately that an address naming no local socket yields no connection.
 */
#include "companion/platform/atspi/bus.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <vector>

namespace tarnwick::atspi {
namespace {

// A socket that takes connections and never answers: an application that
// has stopped.
class SilentPeer {
 public:
  // Listening without accepting is enough: the kernel completes connections into the backlog, so a
  // client gets connected and then hears nothing.
  SilentPeer() {
    char dir[] = "/tmp/tarnwick-silent-XXXXXX";
    if (!mkdtemp(dir)) return;
    dir_ = dir;
    path_ = dir_ + "/socket";
    fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path_.copy(address.sun_path, sizeof address.sun_path - 1);
    // An empty path is how a failed setup shows, since ready() looks at nothing else.
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 8) != 0) path_.clear();
  }
  ~SilentPeer() {
    if (fd_ >= 0) close(fd_);
    // The socket file goes first, as rmdir removes only an empty directory.
    if (!path_.empty()) unlink(path_.c_str());
    if (!dir_.empty()) rmdir(dir_.c_str());
  }
  std::string address() const { return "unix:path=" + path_; }
  bool ready() const { return !path_.empty(); }

 private:
  std::string dir_, path_;
  int fd_ = -1;
};

TEST(AtspiBus, ABatchToAnApplicationThatNeverAnswersGivesUpOnce) {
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
  // The bound is 40 * 100 / 1000 / 4 = 1 second: far above the 0.1 second of one shared wait, far
  // below the 4 seconds of waiting call after call.
  EXPECT_LT(seconds, kCalls * kTimeoutMs / 1000.0 / 4) << "the batch waited the timeout call after call";
}

TEST(AtspiBus, OnlyLocalSocketsAreFollowed) {
  EXPECT_FALSE(Bus::peer("tcp:host=example.org,port=4000"));
  EXPECT_FALSE(Bus::peer(""));
}

}  // namespace
}  // namespace tarnwick::atspi
