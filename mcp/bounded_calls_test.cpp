// The server in front of stand-in companions that hang or write lines that
// are not the reply: every call ends within its bound, a hung companion is
// ended and the next call is served by a new one, and replies are matched
// by id.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "mcp/server.h"

namespace tarnwick::mcp {
namespace {

using namespace std::chrono_literals;

// Only a guard against a server that never answers, generous for a loaded machine.
constexpr auto kPatience = 60s;

// Listing windows is bound tightly, so that a companion that hangs on it is
// given up quickly; everything else has time to spare.
milliseconds tightListing(const CompanionRequest& request) { return request.method == "windows-list" ? 300ms : 30s; }

bool processExists(pid_t pid) { return kill(pid, 0) == 0 || errno != ESRCH; }

// Waits until the file exists, or the patience runs out.
bool awaitFile(const std::string& path) {
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (access(path.c_str(), F_OK) != 0) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// A server running on two pipes in a thread, with a stand-in companion.
class ServerOnPipes {
 public:
  explicit ServerOnPipes(std::vector<std::string> standInArgs) {
    signal(SIGPIPE, SIG_IGN);  // as tarnwick-mcp does
    int in[2], out[2];
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);  // the companions must not hold them
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    toServer_ = in[1];
    fromServer_ = out[0];
    serverIn_ = in[0];
    serverOut_ = out[1];
    CompanionCommand command{TARNWICK_STAND_IN_COMPANION, std::move(standInArgs)};
    thread_ = std::thread([this, command] { Server(serverIn_, serverOut_, command, tightListing).run(); });
  }
  ~ServerOnPipes() {
    // A server that gave no answer may still wait on its companion.
    if (gaveUp_) endCompanions();
    close(toServer_);
    thread_.join();
    for (int fd : {fromServer_, serverIn_, serverOut_}) close(fd);
  }

  void send(const Json& message) {
    std::string line = message.dump() + "\n";
    ASSERT_EQ(write(toServer_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  }
  void callTool(int id, const std::string& name) {
    Json params = {{"name", name}, {"arguments", Json::object()}};
    send({{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", params}});
  }
  // The next response line, or null when none came within the patience.
  Json receive() {
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (true) {
      size_t newline = pending_.find('\n');
      if (newline != std::string::npos) {
        Json message = Json::parse(pending_.substr(0, newline));
        pending_.erase(0, newline + 1);
        return message;
      }
      auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd entry{fromServer_, POLLIN, 0};
      if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) <= 0) return giveUp();
      char chunk[4096];
      ssize_t n = read(fromServer_, chunk, sizeof chunk);
      if (n <= 0) return giveUp();
      pending_.append(chunk, static_cast<size_t>(n));
    }
  }
  // The result of a tool call with this id, the next response.
  Json resultOf(int id) {
    Json response = receive();
    if (!response.is_object()) return Json::object();
    EXPECT_EQ(response.value("id", Json()), id) << response.dump();
    return response.value("result", Json::object());
  }
  // The pid of the companion that serves a call, from the stand-in's reply.
  pid_t servingPid(int id) {
    callTool(id, "frontmost_application");
    Json result = resultOf(id);
    EXPECT_EQ(result.value("isError", true), false) << result.dump();
    pid_t pid = result.value("structuredContent", Json::object()).value("pid", -1);
    if (pid > 0) companions_.push_back(pid);
    return pid;
  }

 private:
  Json giveUp() {
    ADD_FAILURE() << "the server did not answer";
    gaveUp_ = true;
    return nullptr;
  }
  // Kills the companions this process started that are still its children.
  void endCompanions() {
    for (pid_t pid : companions_) {
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
      size_t paren = text.rfind(')');
      if (paren == std::string::npos) continue;
      std::istringstream fields(text.substr(paren + 2));
      std::string state;
      pid_t parent = 0;
      fields >> state >> parent;
      if (parent == getpid()) kill(pid, SIGKILL);
    }
  }

  int toServer_ = -1, fromServer_ = -1, serverIn_ = -1, serverOut_ = -1;
  std::thread thread_;
  std::string pending_;
  std::vector<pid_t> companions_;  // as their replies named them
  bool gaveUp_ = false;
};

TEST(BoundedCalls, AHungCompanionIsEndedAndTheNextCallGetsANewOne) {
  // Whether or not the companion heeds SIGTERM.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--hang", "windows-list"},
                                               std::vector<std::string>{"--hang", "windows-list", "--ignore-term"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    ServerOnPipes server(args);
    pid_t hung = server.servingPid(1);
    ASSERT_GT(hung, 0);

    server.callTool(2, "list_windows");
    Json failed = server.resultOf(2);
    EXPECT_EQ(failed.value("isError", false), true) << failed.dump();
    Json text = {{"type", "text"},
                 {"text", "the desktop companion did not answer within 0.3 seconds and was restarted; "
                          "the call may have been partly carried out"}};
    EXPECT_EQ(failed.value("content", Json()), Json::array({text}));
    EXPECT_FALSE(processExists(hung)) << "the hung companion " << hung << " is still there";

    pid_t fresh = server.servingPid(3);
    EXPECT_GT(fresh, 0);
    EXPECT_NE(fresh, hung);
  }
}

TEST(BoundedCalls, ACancelledHungCallSendsNoResultAndTheNextCallIsServed) {
  std::string mark = testing::TempDir() + "hung-" + std::to_string(getpid());
  unlink(mark.c_str());
  ServerOnPipes server({"--hang", "windows-list", "--mark", mark});
  pid_t hung = server.servingPid(1);
  server.callTool(2, "list_windows");
  // Cancelled once the companion has taken it, not while it waits in line.
  ASSERT_TRUE(awaitFile(mark));
  unlink(mark.c_str());
  server.send({{"jsonrpc", "2.0"}, {"method", "notifications/cancelled"}, {"params", {{"requestId", 2}}}});
  // The next response answers the next call: the cancelled one has none.
  pid_t fresh = server.servingPid(3);
  EXPECT_GT(fresh, 0);
  EXPECT_NE(fresh, hung);
  EXPECT_FALSE(processExists(hung));
}

TEST(BoundedCalls, LinesThatAreNotTheCallsReplyAreSkipped) {
  ServerOnPipes server({"--stray"});
  pid_t first = server.servingPid(1);
  EXPECT_GT(first, 0);
  EXPECT_EQ(server.servingPid(2), first);
}

}  // namespace
}  // namespace tarnwick::mcp
