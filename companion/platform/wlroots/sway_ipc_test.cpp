/*
 * Tests the sway client, the tree snapshot and the window list against a stub that serves socket
 * pairs from threads. Each test gives StubSway a list of behaviours, one per connection, and
 * passes its opener to SwayIpc or SwayChanges, so the number of connections opened shows when the
 * client reconnected. Behaviours run until the client hangs up, so clients are declared after
 * their stubs and destroyed before them.
 */
#include "companion/platform/wlroots/sway_ipc.h"
#include "companion/platform/wlroots/sway_tree.h"
#include "companion/platform/wlroots/sway_window_server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace tarnwick::wlroots {
namespace {

// Silent exchanges last this long, so it also bounds how slow the stub's threads may be to answer.
constexpr auto kShortWait = std::chrono::milliseconds(300);

// One message as it travels: magic, length, type, payload (native endian).
std::string framed(uint32_t type, const std::string& payload, const char* magic = "i3-ipc") {
  uint32_t header[2] = {static_cast<uint32_t>(payload.size()), type};
  // The length is given because the magic travels without a terminating zero.
  std::string bytes(magic, 6);
  bytes.append(reinterpret_cast<const char*>(header), sizeof header);
  return bytes + payload;
}

struct Request {
  uint32_t type = 0;
  std::string payload;
  bool ok = false;
};

bool readAll(int fd, char* buffer, size_t size) {
  size_t got = 0;
  while (got < size) {
    ssize_t n = ::read(fd, buffer + got, size - got);
    // Both a hang-up and an error end the read, even halfway through a message.
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

Request readRequest(int fd) {
  Request request;
  // 6 bytes of magic, then 4 of length and 4 of type.
  char head[14];
  // ok stays false after a hang-up or a wrong magic, which is what ends the loop in answering().
  if (!readAll(fd, head, sizeof head) || std::memcmp(head, "i3-ipc", 6) != 0) return request;
  uint32_t length = 0;
  std::memcpy(&length, head + 6, 4);
  std::memcpy(&request.type, head + 10, 4);
  request.payload.resize(length);
  request.ok = readAll(fd, request.payload.data(), length);
  return request;
}

// ASSERT_EQ needs a void function, and a failure leaves only this function, not the test that
// called it.
void send(int fd, const std::string& bytes) { ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }

// A stand-in for sway: each connection the client opens is a socket pair
// whose far end is served by the next behaviour, on a thread of its own.
class StubSway {
 public:
  using Behaviour = std::function<void(int fd)>;
  explicit StubSway(std::vector<Behaviour> behaviours) : behaviours_(std::move(behaviours)) {}
  ~StubSway() {
    // Joined before the far ends are closed, because the behaviours still read from them. A thread
    // ends only once its client has hung up, so a client that outlived the stub would block this
    // join.
    for (std::thread& t : threads_) t.join();
    for (int fd : farEnds_) ::close(fd);
  }
  SwayIpc::Opener opener() {
    return [this]() {
      // With the behaviours used up, a further connection is refused, and the client sees a failed
      // exchange.
      if (opened_ >= behaviours_.size()) return -1;
      int pair[2];
      if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -1;
      // Kept open until the destructor, so a behaviour that wants to hang up must call shutdown;
      // returning is not enough.
      farEnds_.push_back(pair[1]);
      threads_.emplace_back(behaviours_[opened_++], pair[1]);
      return pair[0];
    };
  }
  size_t opened() const { return opened_; }

 private:
  std::vector<Behaviour> behaviours_;
  std::vector<std::thread> threads_;
  std::vector<int> farEnds_;
  size_t opened_ = 0;
};

// Answers every request with the payload `answer(request)` until the client goes.
StubSway::Behaviour answering(std::function<std::string(const Request&)> answer) {
  return [answer](int fd) {
    for (Request r = readRequest(fd); r.ok; r = readRequest(fd)) send(fd, framed(r.type, answer(r)));
  };
}

// Reads one request and never answers it (until the client hangs up).
void silent(int fd) {
  readRequest(fd);
  char byte;
  // Later bytes are read and dropped, so only the end of the connection stops the loop.
  while (::read(fd, &byte, 1) > 0) {
  }
}

TEST(SwayIpc, FramesRequestsAndReadsAnswers) {
  Request seen;
  // seen is written on the stub's thread before the answer goes out, and the test reads it after
  // the answer has come.
  StubSway sway({answering([&](const Request& r) {
    seen = r;
    return std::string(R"({"human_readable":"1.7"})");
  })});
  SwayIpc ipc(sway.opener(), kShortWait);
  std::optional<Json> version = ipc.ask(SwayMessage::GetVersion, "hello");
  ASSERT_TRUE(version);
  EXPECT_EQ((*version)["human_readable"], "1.7");
  EXPECT_EQ(seen.type, 7u);
  EXPECT_EQ(seen.payload, "hello");
  // The connection is kept for the next exchange.
  EXPECT_TRUE(ipc.exchange(SwayMessage::GetTree));
  EXPECT_EQ(seen.type, 4u);
  EXPECT_EQ(sway.opened(), 1u);
}

TEST(SwayIpc, ASilentSwayCostsOneBoundedWaitPerRequestAndTheNextRequestReconnects) {
  // The first connection never answers and the second sends an empty array, so the result shows
  // which one was asked.
  StubSway sway({silent, answering([](const Request&) { return std::string("[]"); })});
  SwayIpc ipc(sway.opener(), kShortWait);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(ipc.exchange(SwayMessage::GetTree));
  EXPECT_GE(std::chrono::steady_clock::now() - start, kShortWait);
  // Not asked again in the same request.
  EXPECT_FALSE(ipc.exchange(SwayMessage::GetTree));
  // Still 1: the second call returned at once, without opening the connection that would have
  // answered.
  EXPECT_EQ(sway.opened(), 1u);
  // The next request asks on a new connection: the late answer of the old
  // one can never be taken for this one.
  ipc.requestDone();
  EXPECT_EQ(ipc.exchange(SwayMessage::GetTree), "[]");
  EXPECT_EQ(sway.opened(), 2u);
}

TEST(SwayIpc, AConnectionFromBeforeARestartIsReplacedWithinTheSameExchange) {
  // Answers once and hangs up, as a restarting sway would. The client's next exchange finds the
  // connection closed before any answer byte and moves to the second behaviour.
  auto hangUpAfterOne = [](int fd) {
    Request r = readRequest(fd);
    send(fd, framed(r.type, "\"first\""));
    ::shutdown(fd, SHUT_RDWR);
  };
  StubSway sway({hangUpAfterOne, answering([](const Request&) { return std::string("\"second\""); })});
  SwayIpc ipc(sway.opener(), kShortWait);
  EXPECT_EQ(ipc.exchange(SwayMessage::GetVersion), "\"first\"");
  EXPECT_EQ(ipc.exchange(SwayMessage::GetVersion), "\"second\"");
}

TEST(SwayIpc, RefusesWhatIsNotItsAnswer) {
  struct Case {
    const char* name;
    std::function<std::string(const Request&)> reply;
    std::optional<std::string> expected;
  };
  // The first case has the event bit set on type 2 and is skipped. The last keeps 18 bytes, the 14
  // of the header and 4 of the 10 promised, so the payload read meets the hang-up and fails.
  const Case cases[] = {
      {"an event first is passed over",
       [](const Request& r) { return framed(0x80000000u | 2u, "{}") + framed(r.type, "\"mine\""); }, "\"mine\""},
      {"wrong magic", [](const Request& r) { return framed(r.type, "x", "i4-ipc"); }, std::nullopt},
      {"another type", [](const Request& r) { return framed(r.type + 1, "x"); }, std::nullopt},
      {"cut short", [](const Request& r) { return framed(r.type, "0123456789").substr(0, 18); }, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StubSway sway({[&](int fd) {
      Request r = readRequest(fd);
      send(fd, c.reply(r));
      ::shutdown(fd, SHUT_WR);
      // Keeps reading until the client closes its end; shutting down only the write side lets the
      // client still send.
      silent(fd);
    }});
    SwayIpc ipc(sway.opener(), kShortWait);
    EXPECT_EQ(ipc.exchange(SwayMessage::GetTree), c.expected);
  }
}

TEST(SwayIpc, RunSucceedsOnlyWhenEveryCommandDid) {
  // Three answers: all succeeded, one of two failed, and an object where an array is expected.
  StubSway sway({answering([](const Request& r) {
    if (r.payload == "good") return std::string(R"([{"success":true},{"success":true}])");
    if (r.payload == "mixed") return std::string(R"([{"success":true},{"success":false,"error":"No matching node."}])");
    return std::string("{}");
  })});
  SwayIpc ipc(sway.opener(), kShortWait);
  EXPECT_TRUE(ipc.run("good"));
  EXPECT_FALSE(ipc.run("mixed"));
  EXPECT_FALSE(ipc.run("odd"));
}

TEST(SwayIpc, NothingToConnectToAnswersNothing) {
  // The opener itself reports that there is no connection, so no stub is needed.
  SwayIpc none([] { return -1; }, kShortWait);
  EXPECT_FALSE(none.exchange(SwayMessage::GetVersion));
  EXPECT_FALSE(none.run("focus"));

  const char* saved = std::getenv("SWAYSOCK");
  // Copied before the variable changes, since the text behind getenv's pointer may not survive
  // that; afterwards saved only tells whether it was set.
  std::string restore = saved ? saved : "";
  ::unsetenv("SWAYSOCK");
  EXPECT_EQ(connectSwaySocket(), -1);
  ::setenv("SWAYSOCK", "/nonexistent/sway-ipc.sock", 1);
  EXPECT_EQ(connectSwaySocket(), -1);
  ::setenv("SWAYSOCK", std::string(200, 'x').c_str(), 1);
  // 200 characters do not fit sun_path, which holds 108 bytes on Linux, so the path is turned down
  // before a socket is made.
  EXPECT_EQ(connectSwaySocket(), -1);
  if (saved) ::setenv("SWAYSOCK", restore.c_str(), 1);
  else ::unsetenv("SWAYSOCK");
}


TEST(SwaySnapshot, KeepsATreeUntilSwayReportsAChangeOrItIsTooOld) {
  // Atomic because the stub's thread sets it and the test's thread writes events to it.
  std::atomic<int> subscriber{-1};
  std::string subscribed;
  StubSway events({[&](int fd) {
    Request r = readRequest(fd);
    subscribed = r.payload;
    send(fd, framed(r.type, R"({"success":true})"));
    subscriber = fd;
    silent(fd);
  }});
  // The tree's content does not matter here; generation() shows how often it was read.
  StubSway trees({answering([](const Request&) { return std::string("{}"); })});
  SwayIpc ipc(trees.opener(), kShortWait);
  SwayChanges changes(events.opener(), kShortWait);
  SwaySnapshot snapshot(ipc, &changes);

  snapshot.views();  // subscribes, then reads
  EXPECT_EQ(snapshot.generation(), 1u);
  EXPECT_EQ(subscribed, R"(["window","workspace"])");
  // Older than a moment, but sway said nothing: kept.
  std::this_thread::sleep_for(SwaySnapshot::kUnwatchedAge * 2);
  snapshot.views();
  EXPECT_EQ(snapshot.generation(), 1u);
  // An event: read again at the next request, once.
  send(subscriber, framed(0x80000003u, R"({"change":"new"})"));
  snapshot.requestDone();
  snapshot.views();
  snapshot.views();
  // One event and two looks cost a single read: 1 becomes 2, not 3.
  EXPECT_EQ(snapshot.generation(), 2u);
  // Nothing reported for too long (a drag tells nobody): read again.
  std::this_thread::sleep_for(SwaySnapshot::kTrustedAge + std::chrono::milliseconds(10));
  snapshot.views();
  EXPECT_EQ(snapshot.generation(), 3u);
  // The subscription lost: only a moment's trust until a new one.
  ::shutdown(subscriber, SHUT_RDWR);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  snapshot.views();
  EXPECT_EQ(snapshot.generation(), 4u);
}

TEST(SwayWindowServer, HandsOutTheSameListWhileTheTreeStandsAndANewOneAfterTheCompanionMovedAWindow) {
  std::atomic<int> trees{0};
  StubSway sway({answering([&](const Request&) {
    // The window's id carries the number of the read, so 11 comes from the first tree and 12 from
    // the second.
    int n = ++trees;
    return R"({"id":1,"nodes":[{"id":)" + std::to_string(10 + n) + R"(,"pid":42,"visible":true}]})";
  })});
  // A subscription that never reports a change: the tree stands.
  StubSway events({[&](int fd) {
    Request r = readRequest(fd);
    send(fd, framed(r.type, R"({"success":true})"));
    silent(fd);
  }});
  SwayIpc ipc(sway.opener(), kShortWait);
  SwayChanges changes(events.opener(), kShortWait);
  SwaySnapshot snapshot(ipc, &changes);
  SwayWindowServer server(snapshot);

  std::shared_ptr<const Json> first = server.windowInfo(kCGWindowListOptionOnScreenOnly, 0);
  ASSERT_TRUE(first);
  // Compares pointers, so an equal list built anew would fail.
  EXPECT_EQ(server.windowInfo(kCGWindowListOptionOnScreenOnly, 0), first);
  EXPECT_EQ((*first)[0][kCGWindowNumber], 11);
  // Another query over the same tree is its own list.
  EXPECT_EQ(server.windowInfo(kCGWindowListOptionIncludingWindow, 11)->size(), 1u);
  // Drops the kept tree, so the next list must come from a new read even though no event was sent.
  snapshot.forget();
  std::shared_ptr<const Json> after = server.windowInfo(kCGWindowListOptionOnScreenOnly, 0);
  EXPECT_EQ((*after)[0][kCGWindowNumber], 12);
  EXPECT_EQ((*first)[0][kCGWindowNumber], 11);  // what was handed out stays as it was
  // Four lists were asked for, but the tree was read only twice: at the start and after forget().
  EXPECT_EQ(trees, 2);
}

}  // namespace
}  // namespace tarnwick::wlroots
