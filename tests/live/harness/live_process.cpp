/*
 * Spawns a child with its standard input and output on pipes, and ends it without leaving a
 * zombie. The parent's pipe ends are non-blocking, so write() and readLine() try the call first
 * and poll only when it would block, up to a deadline. Output is buffered in pending_, from which
 * lines are cut. waitExit() stores the status once the child is reaped, and end() and later calls
 * rely on that. runTool() puts these steps together for programs that run to completion.
 */
#include "tests/live/harness/live_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace tarnwick::live {
namespace {

[[noreturn]] void failSystem(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

void closeDescriptor(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

int msLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
  // Never negative, since poll() takes a negative timeout as waiting forever.
  return left > 0 ? static_cast<int>(left) : 0;
}

// Argument and environment strings in the form exec wants them.
struct CStrings {
  std::vector<std::string> owned;
  std::vector<char*> pointers;
  // The pointers lead into the strings of `owned`, so these must stay unchanged and the object
  // must outlive the spawn call. The closing null ends the list for exec.
  explicit CStrings(std::vector<std::string> strings) : owned(std::move(strings)) {
    for (std::string& s : owned) pointers.push_back(s.data());
    pointers.push_back(nullptr);
  }
};

std::vector<std::string> envLines(const EnvMap& env) {
  std::vector<std::string> lines;
  for (const auto& [key, value] : env) lines.push_back(key + "=" + value);
  return lines;
}

}  // namespace

EnvMap currentEnvironment(const EnvMap& overrides, const std::vector<std::string>& removals) {
  EnvMap env;
  for (char** e = environ; *e; ++e) {
    std::string_view line(*e);
    size_t eq = line.find('=');
    if (eq != std::string_view::npos) env[std::string(line.substr(0, eq))] = std::string(line.substr(eq + 1));
  }
  // Removing first lets a name that stands in both lists end up with its override.
  for (const std::string& name : removals) env.erase(name);
  for (const auto& [key, value] : overrides) env[key] = value;
  return env;
}

LiveProcess::LiveProcess(const std::vector<std::string>& argv, const EnvMap& env, const std::string& errPath) {
  // The test survives writing to a child that has gone.
  ::signal(SIGPIPE, SIG_IGN);
  int in[2], out[2];
  // Close-on-exec keeps the parent's ends out of every child. A child holding a copy of the write
  // end would never see its input end after closeStdin().
  if (::pipe2(in, O_CLOEXEC) < 0 || ::pipe2(out, O_CLOEXEC) < 0) failSystem("pipe2");
  int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (err < 0) failSystem("open " + errPath);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // An ignored signal stays ignored across exec; without this reset the child would inherit the
  // SIG_IGN set above.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

  CStrings args(argv), envp(envLines(env));
  int rc = ::posix_spawnp(&pid_, argv.at(0).c_str(), &actions, &attr, args.pointers.data(), envp.pointers.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err);
  in_ = in[1];
  out_ = out[0];
  if (rc != 0) {
    // The destructor does not run when a constructor throws, so the pipe ends are closed here.
    closeDescriptor(in_);
    closeDescriptor(out_);
    // posix_spawnp returns its error number, while failSystem() reads errno.
    errno = rc;
    failSystem("cannot start " + argv[0]);
  }
  ::fcntl(in_, F_SETFL, ::fcntl(in_, F_GETFL) | O_NONBLOCK);
  ::fcntl(out_, F_SETFL, ::fcntl(out_, F_GETFL) | O_NONBLOCK);
}

LiveProcess::~LiveProcess() { end(); }

bool LiveProcess::write(std::string_view bytes) {
  auto deadline = deadlineIn();
  while (!bytes.empty() && in_ >= 0) {
    ssize_t n = ::write(in_, bytes.data(), bytes.size());
    if (n > 0) {
      // A pipe may take only part: if 65536 of 100000 bytes went in, the remaining 34464 are tried
      // next.
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{in_, POLLOUT, 0};
      if (::poll(&p, 1, msLeft(deadline)) == 0) return false;
    } else if (n < 0 && errno != EINTR) {
      return false;
    }
  }
  return bytes.empty();
}

void LiveProcess::closeStdin() { closeDescriptor(in_); }

std::optional<std::string> LiveProcess::readLine(Clock::time_point deadline) {
  for (;;) {
    size_t lf = pending_.find('\n');
    // With "a\nb" pending this returns "a" and keeps "b" for the next call.
    if (lf != std::string::npos) {
      std::string line = pending_.substr(0, lf);
      pending_.erase(0, lf + 1);
      return line;
    }
    // A last piece without a line feed is not returned as a line; it stays in pending_, where
    // readAll() picks it up.
    if (out_ < 0) return std::nullopt;
    char buf[65536];
    ssize_t n = ::read(out_, buf, sizeof buf);
    if (n > 0) {
      pending_.append(buf, static_cast<size_t>(n));
    } else if (n == 0) {
      closeDescriptor(out_);
    } else if (errno == EAGAIN) {
      pollfd p{out_, POLLIN, 0};
      int left = msLeft(deadline);
      // Reached only after read() found nothing, so output already waiting is returned even when
      // the deadline has passed.
      if (left == 0 || ::poll(&p, 1, left) == 0) return std::nullopt;
    } else if (errno != EINTR) {
      failSystem("read");
    }
  }
}

std::string LiveProcess::readAll(Clock::time_point deadline) {
  std::string all;
  while (std::optional<std::string> line = readLine(deadline)) all += *line + "\n";
  all += pending_;
  pending_.clear();
  return all;
}

std::optional<int> LiveProcess::waitExit(Clock::time_point deadline) {
  while (!status_) {
    int status = 0;
    // Checks without blocking, and before the deadline test, so a child that has ended is noticed
    // even with no time left. A reaped child cannot be waited for again, hence the stored status.
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      status_ = status;
    } else if (r < 0 && errno != EINTR) {
      failSystem("waitpid");
    } else if (Clock::now() >= deadline) {
      return std::nullopt;
    } else {
      std::this_thread::sleep_for(milliseconds(10));
    }
  }
  return status_;
}

void LiveProcess::end() {
  // Closing the input comes first because many programs leave on end of input. One that ignores
  // this and TERM is killed after about 1 + 3 seconds.
  closeDescriptor(in_);
  if (pid_ > 0 && !status_) {
    // A child reads its closed input as the end; then it is asked, then told.
    if (!waitExit(deadlineIn(milliseconds(1000)))) {
      ::kill(pid_, SIGTERM);
      if (!waitExit(deadlineIn(milliseconds(3000)))) {
        ::kill(pid_, SIGKILL);
        // No deadline: KILL cannot be caught or ignored, and the child has to be reaped.
        waitExit(Clock::time_point::max());
      }
    }
  }
  // Closed last, so that a child writing while it shuts down meets no broken pipe.
  closeDescriptor(out_);
}

std::optional<std::string> runTool(const std::vector<std::string>& argv, const EnvMap& env) {
  LiveProcess tool(argv, env);
  tool.closeStdin();
  auto deadline = deadlineIn();
  // Reading comes before waiting: a tool with more output than the pipe holds would block on its
  // write and never exit.
  std::string out = tool.readAll(deadline);
  std::optional<int> status = tool.waitExit(deadline);
  if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) return std::nullopt;
  return out;
}

}  // namespace tarnwick::live
