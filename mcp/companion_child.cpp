/*
 * Runs the companion as a child process and exchanges lines with it over two pipes. call() clears
 * away a child that has died, starts one if none runs, writes the request and reads until a line
 * feed arrives. When a pipe fails, ended() closes both, reaps the child and turns its wait status
 * into the error text. pid_ is the shared state that matters: -1 means no child, and every path
 * that reaps one sets it back, so the next call starts afresh.
 */
#include "mcp/companion_child.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "mcp/diagnostics.h"

extern char** environ;

namespace tarnwick::mcp {
namespace {

// stop() and a call whose pipe failed can block for about this long when the child does not exit
// by itself.
constexpr auto kGrace = std::chrono::seconds(2);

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

// A pipe may accept only part of the data, so each round continues from the bytes already taken;
// an interrupted write is retried.
bool writeAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Waits for the child to exit within the grace period, then kills it.
int reap(pid_t pid) {
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + kGrace;
  while (true) {
    // With WNOHANG a result of 0 means the child still runs, which leads on to the deadline check
    // and the short sleep. An error other than EINTR also ends the wait, with status still 0.
    pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid || (got < 0 && errno != EINTR)) return status;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      // This wait has no time limit; it collects the killed child, which would otherwise stay a
      // zombie, and its final status.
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
  // Close-on-exec keeps our pipe ends out of the companion. If it inherited the write end of its
  // own input, it would not see end of file when we close ours. The dup2 copies made below do not
  // carry the flag.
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
  // posix_spawn returns the error number instead of setting errno, hence strerror(rc) below.
  int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The child's ends must be closed here: while we held out[1] open, read() would not report end
  // of file after the companion died.
  close(in[0]);
  close(out[1]);
  if (rc != 0) {
    close(in[1]);
    close(out[0]);
    error = "cannot start the companion " + program + ": " + std::strerror(rc);
    return false;
  }
  // Set only once the spawn has succeeded, so a failed start leaves pid_ at -1 and the next call
  // tries again.
  pid_ = pid;
  toChild_ = in[1];
  fromChild_ = out[0];
  buffer_.clear();
  return true;
}

CompanionReply CompanionChild::call(const std::string& requestLine) {
  reapIfEnded();
  std::string error;
  if (pid_ < 0 && !start(error)) return {"", error};
  if (!writeAll(toChild_, requestLine)) return {"", ended()};
  char chunk[65536];
  size_t scanned = 0;  // bytes of the buffer known to hold no line feed
  while (true) {
    size_t newline = buffer_.find('\n', scanned);
    // Avoids searching the same bytes twice: if the first 65536 bytes hold no line feed, the next
    // search begins at offset 65536.
    scanned = buffer_.size();
    if (newline != std::string::npos) {
      std::string line = buffer_.substr(0, newline);
      buffer_.erase(0, newline + 1);
      return {std::move(line), ""};
    }
    ssize_t n = read(fromChild_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {"", ended()};
    buffer_.append(chunk, static_cast<size_t>(n));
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
