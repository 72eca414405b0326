/*
 * Starts a script as a child process, tells it over a pipe how many windows to own, and polls the
 * desktop until that many show. The constructor and show() both wait in awaitReady() for a "ready"
 * line, which proves only that the script answered; show() then asks counter_ as well. Bytes read
 * past a line stay in pending_ for the next wait, so each command must be paired with one
 * awaitReady().
 */
#include "many_windows_owner.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "bench/x11/companion_pipe.h"
#include "common/json.h"
#include "run_tool.h"

namespace tarnwick::bench {
namespace {

// sway and GTK on a software-rendered output take seconds for 100 windows
// on a loaded machine.
constexpr auto kPatience = std::chrono::seconds(60);
constexpr auto kTreePoll = std::chrono::milliseconds(100);

// The views of `pid` in a get_tree answer, tiled and floating.
int countViews(const Json& node, pid_t pid) {
  // A node without a "pid" counts 0 itself, but its children are still searched: a workspace with
  // two views of `pid` and one of another process gives 2.
  int count = node.is_object() && node.value("pid", 0) == pid ? 1 : 0;
  for (const char* children : {"nodes", "floating_nodes"}) {
    if (!node.contains(children)) continue;
    for (const Json& child : node[children]) count += countViews(child, pid);
  }
  return count;
}

}  // namespace

ManyWindowsOwner::ManyWindowsOwner(const char* script, Counter counter)
    : counter_(counter ? std::move(counter) : Counter(swayWindowsOf)) {
  // The system's Python: the one with GTK's bindings, and one the desktop's
  // user can run.
  pid_ = spawnWithPipes({"/usr/bin/python3", script, "0"}, commands_, answers_);
  // fail() ends the child through the list spawnWithPipes() put it on; the destructor does not run
  // for a half-built object.
  if (!awaitReady()) fail(std::string(script) + " did not start");
}

ManyWindowsOwner::~ManyWindowsOwner() {
  ::close(commands_);
  ::close(answers_);
  ::kill(pid_, SIGTERM);
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  // Only after the reap: a pid left on the list could be signalled by a later fail() once the
  // system has reused it.
  forgetChild(pid_);
}

bool ManyWindowsOwner::awaitReady() {
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  for (;;) {
    size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      if (line.find("\"ready\"") != std::string::npos) return true;
      continue;
    }
    // Worked out anew on each pass, so interrupted polls and partial lines do not stretch the wait
    // past the deadline.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p = {answers_, POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char buf[4096];
    ssize_t n = ::read(answers_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    pending_.append(buf, static_cast<size_t>(n));
  }
}

int swayWindowsOf(pid_t pid) {
  std::optional<std::string> tree = runTool({"swaymsg", "-r", "-t", "get_tree"});
  if (!tree) return -1;
  std::optional<Json> parsed = parseJson(*tree);
  return parsed ? countViews(*parsed, pid) : -1;
}

bool ManyWindowsOwner::show(int count) {
  std::string line = std::to_string(count) + "\n";
  if (::write(commands_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return false;
  if (!awaitReady()) return false;
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  // A counter's -1 equals no real count, so a query that failed is tried again until the deadline.
  while (counter_(pid_) != count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(kTreePoll);
  }
  return true;
}

}  // namespace tarnwick::bench
