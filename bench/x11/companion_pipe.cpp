/*
 * Runs child processes with pipes as their standard input and output, and exchanges lines with
 * them. spawnWithPipes() enters each child in a process-wide list, and fail() terminates what is
 * on it before exiting, so code that reaps a child must also call forgetChild(). In CompanionPipe,
 * call() writes one request and blocks until one line comes back; finish() closes the pipes and
 * reaps the child, after which no call may follow.
 */
#include "companion_pipe.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace tarnwick::bench {

void requireDisplay(const char* program, const char* variable) {
  const char* display = std::getenv(variable);
  // A variable set to an empty string counts as not set.
  if (display && *display) return;
  bool wayland = std::strcmp(variable, "WAYLAND_DISPLAY") == 0;
  std::fprintf(stderr,
               "%s: %s is not set. This benchmark needs %s of its own; run it in a private "
               "desktop:\n  scripts/desktop run%s -- %s\n",
               program, variable, wayland ? "a sway compositor" : "an X display", wayland ? " --sway" : "", program);
  std::exit(2);
}

namespace {

std::vector<pid_t>& children() {
  static std::vector<pid_t> pids;
  return pids;
}

}  // namespace

void registerChild(pid_t pid) { children().push_back(pid); }

void forgetChild(pid_t pid) { std::erase(children(), pid); }

void fail(const std::string& what) {
  std::fprintf(stderr, "benchmark failed: %s\n", what.c_str());
  for (pid_t pid : children()) {
    ::kill(pid, SIGTERM);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  std::exit(2);
}

pid_t spawnWithPipes(const std::vector<std::string>& args, int& toChild, int& fromChild, int errorFd,
                     const std::vector<std::string>& extraEnv) {
  // A reader that went away must show as a failed write, not end us.
  ::signal(SIGPIPE, SIG_IGN);
  int in[2], out[2];
  // Close-on-exec keeps these ends out of children started later; one that inherited the write end
  // of another's input would keep that child from seeing end of file.
  if (::pipe2(in, O_CLOEXEC) < 0 || ::pipe2(out, O_CLOEXEC) < 0) fail(std::string("pipe2: ") + std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  if (errorFd >= 0) posix_spawn_file_actions_adddup2(&actions, errorFd, STDERR_FILENO);
  // The added entries first: getenv() takes the first of a name.
  std::vector<char*> env;
  for (const std::string& e : extraEnv) env.push_back(const_cast<char*>(e.c_str()));
  for (char** e = environ; *e; ++e) env.push_back(*e);
  env.push_back(nullptr);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  // No PATH search here, unlike runTool(): args[0] must be a path. The error comes back as the
  // return value, not in errno.
  int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  toChild = in[1];
  fromChild = out[0];
  if (spawned != 0) fail(args[0] + ": " + std::strerror(spawned));
  registerChild(pid);
  return pid;
}

CompanionPipe::CompanionPipe(const char* path, int errorFd, const std::vector<std::string>& extraEnv) {
  pid_ = spawnWithPipes({path}, in_, out_, errorFd, extraEnv);
}

CompanionPipe::~CompanionPipe() {
  // finish() sets pid_ to -1, so a companion already finished is not waited for twice.
  if (pid_ > 0) finish();
}

std::string CompanionPipe::call(const std::string& requestLine) {
  std::string line = requestLine + "\n";
  for (size_t at = 0; at < line.size();) {
    ssize_t n = ::write(in_, line.data() + at, line.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail("the companion stopped reading requests");
    // A pipe may take only part of a long line; the next pass sends the rest.
    at += static_cast<size_t>(n);
  }
  return readLine();
}

std::string CompanionPipe::readLine() {
  for (;;) {
    size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      // Bytes after the newline stay for the next call.
      pending_.erase(0, end + 1);
      return line;
    }
    char buf[65536];
    ssize_t n = ::read(out_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail("the companion ended before replying");
    pending_.append(buf, static_cast<size_t>(n));
  }
}

int CompanionPipe::finish() {
  // The pipes close before the wait, so that a child reading requests sees end of input; waiting
  // first could block forever.
  if (pid_ <= 0) return -1;
  ::close(in_);
  ::close(out_);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  forgetChild(pid_);
  pid_ = -1;
  // The shell's convention for a signal: death by SIGTERM (15) gives 143, so it cannot pass for a
  // status of 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
  // Sorts its own copy, leaving the caller's order alone. `values` must not be empty; 11 values
  // give index 5, the middle, and 4 give index 2, the upper of the middle two.
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace tarnwick::bench
