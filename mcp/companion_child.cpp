#include "mcp/companion_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "mcp/call_bounds.h"
#include "mcp/diagnostics.h"
#include "mcp/reply_id.h"

extern char** environ;

namespace tarnwick::mcp {
namespace {

// How long a companion may take to exit after its input closed, and after
// SIGTERM, before it is killed.
constexpr auto kGrace = std::chrono::seconds(2);
constexpr auto kTermGrace = std::chrono::seconds(1);

bool isExecutable(const std::string& path) { return !path.empty() && access(path.c_str(), X_OK) == 0; }

std::string ownDirectory() {
  char path[4096];
  // readlink adds no terminating zero, so the string below is built from the returned length. A
  // path of "/opt/t/server" yields "/opt/t".
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  std::string exe(path, static_cast<size_t>(n));
  return exe.substr(0, exe.rfind('/'));
}

// Waits until the descriptor is ready for `events` (or hung up), or the
// deadline passes.
bool awaitReady(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  while (true) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd entry{fd, events, 0};
    int n = poll(&entry, 1, static_cast<int>(std::min<int64_t>(left.count(), 60000)));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return true;  // the read or write that follows reports the fault
  }
}

// Waits for the child to exit within the grace period, then kills it.
int reap(pid_t pid, std::chrono::steady_clock::duration grace = kGrace) {
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + grace;
  while (true) {
    pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid || (got < 0 && errno != EINTR)) return status;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return status;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

std::string resolveProgram(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  std::string beside = ownDirectory() + "/" + program;
  if (isExecutable(beside)) return beside;
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  // The comparison is <= so that an empty last entry counts: for "/bin:" start becomes 5, equal to
  // the size, and the empty entry is searched as ".".
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
    if (isExecutable(candidate)) return candidate;
    start = end + 1;
  }
  return {};
}

std::string describeStatus(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    const char* name = strsignal(WTERMSIG(status));
    return "killed by signal " + std::to_string(WTERMSIG(status)) + (name ? std::string(" (") + name + ")" : "");
  }
  return "status " + std::to_string(status);
}

bool CompanionChild::start(std::string& error) {
  std::string program = resolveProgram(command_.program);
  if (program.empty()) {
    error = "cannot start the companion: " + command_.program + " is neither beside tarnwick-mcp nor on PATH";
    return false;
  }
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) {
    error = std::string("cannot start the companion: ") + std::strerror(errno);
    return false;
  }
  if (pipe2(out, O_CLOEXEC) != 0) {
    error = std::string("cannot start the companion: ") + std::strerror(errno);
    close(in[0]);
    close(in[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  // We ignore SIGPIPE; the companion gets the default disposition back.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  argv.push_back(program.data());
  for (std::string& arg : command_.args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(in[0]);
  close(out[1]);
  if (rc != 0) {
    close(in[1]);
    close(out[0]);
    error = "cannot start the companion " + program + ": " + std::strerror(rc);
    return false;
  }
  pid_ = pid;
  toChild_ = in[1];
  fromChild_ = out[0];
  // Our ends only: every wait on them goes through poll with a deadline.
  fcntl(toChild_, F_SETFL, O_NONBLOCK);
  fcntl(fromChild_, F_SETFL, O_NONBLOCK);
  buffer_.clear();
  return true;
}

CompanionReply CompanionChild::call(const std::string& requestLine, int64_t id, std::chrono::milliseconds bound) {
  Deadline deadline = std::chrono::steady_clock::now() + bound;
  reapIfEnded();
  std::string error;
  if (pid_ < 0 && !start(error)) return {"", error};
  Wait sent = send(requestLine, deadline);
  if (sent == Wait::Ended) return {"", ended()};
  if (sent == Wait::Late) return {"", abandon(id, bound)};
  while (true) {
    std::string line;
    Wait got = receive(line, deadline);
    if (got == Wait::Ended) return {"", ended()};
    if (got == Wait::Late) return {"", abandon(id, bound)};
    std::optional<int64_t> replyTo = replyId(line);
    if (replyTo == id) return {std::move(line), ""};
    // A reply to an earlier call, or a line that is no reply: never this call's.
    diagnose("ignored a companion line that is not the reply to request " + std::to_string(id) + ": " +
             (replyTo ? "it answers request " + std::to_string(*replyTo) : line.substr(0, 80)));
  }
}

CompanionChild::Wait CompanionChild::send(const std::string& line, Deadline deadline) {
  size_t done = 0;
  while (done < line.size()) {
    ssize_t n = write(toChild_, line.data() + done, line.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      if (!awaitReady(toChild_, POLLOUT, deadline)) return Wait::Late;
    } else if (n == 0 || errno != EINTR) {
      return Wait::Ended;
    }
  }
  return Wait::Ready;
}

CompanionChild::Wait CompanionChild::receive(std::string& line, Deadline deadline) {
  char chunk[65536];
  size_t scanned = 0;  // bytes of the buffer known to hold no line feed
  while (true) {
    size_t newline = buffer_.find('\n', scanned);
    scanned = buffer_.size();
    if (newline != std::string::npos) {
      line = buffer_.substr(0, newline);
      buffer_.erase(0, newline + 1);
      return Wait::Ready;
    }
    ssize_t n = read(fromChild_, chunk, sizeof chunk);
    if (n > 0) {
      buffer_.append(chunk, static_cast<size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      if (!awaitReady(fromChild_, POLLIN, deadline)) return Wait::Late;
    } else if (n == 0 || errno != EINTR) {
      return Wait::Ended;
    }
  }
}

void CompanionChild::closePipes() {
  if (toChild_ >= 0) close(toChild_);
  if (fromChild_ >= 0) close(fromChild_);
  toChild_ = fromChild_ = -1;
  buffer_.clear();
}

std::string CompanionChild::ended() {
  // Closing comes first so that a companion still running sees its input end and can exit within
  // the grace period.
  closePipes();
  int status = reap(pid_);
  pid_ = -1;
  return "the companion ended (" + describeStatus(status) + ") before it answered; the next call starts a new one";
}

std::string CompanionChild::abandon(int64_t id, std::chrono::milliseconds bound) {
  pid_t pid = pid_;
  closePipes();
  kill(pid, SIGTERM);
  kill(pid, SIGCONT);  // a stopped companion must run to take the SIGTERM
  int status = reap(pid, kTermGrace);
  pid_ = -1;
  std::string within = describeBound(bound);
  std::string startError;
  bool restarted = start(startError);
  diagnose("the companion (pid " + std::to_string(pid) + ") did not answer request " + std::to_string(id) +
           " within " + within + "; it was ended (" + describeStatus(status) + ")" +
           (restarted ? " and a new one started (pid " + std::to_string(pid_) + ")" : "; " + startError));
  std::string missed = "the desktop companion did not answer within " + within;
  if (!restarted) return missed + " and was ended; the next call tries to start a new one (" + startError + ")";
  return missed + " and was restarted; the call may have been partly carried out";
}

void CompanionChild::reapIfEnded() {
  if (pid_ < 0) return;
  int status = 0;
  // Anything but pid_ means there is nothing to collect yet, so the pipes stay open for the next
  // call.
  if (waitpid(pid_, &status, WNOHANG) != pid_) return;
  diagnose("the companion ended (" + describeStatus(status) + ") between calls; the next call starts a new one");
  closePipes();
  pid_ = -1;
}

void CompanionChild::stop() {
  if (pid_ < 0) return;
  closePipes();
  reap(pid_);
  pid_ = -1;
}

}  // namespace tarnwick::mcp
