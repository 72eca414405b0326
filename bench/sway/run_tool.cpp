/*
 * Spawns a program found through PATH, gathers its standard output until end of file, then reaps
 * it. Reading comes before waiting, because a tool that writes more than the pipe holds would
 * block and never exit. From spawn to reap its pid is on the list that fail() works through.
 */
#include "run_tool.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "bench/x11/companion_pipe.h"

extern char** environ;

namespace tarnwick::bench {

std::optional<std::string> runTool(const std::vector<std::string>& args) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) < 0) fail(std::string("pipe2: ") + std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    fail(args[0] + ": " + std::strerror(spawned) + " (scripts/install-deps installs it)");
  }
  registerChild(pid);
  std::string output;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // End of file arrives only when no write end is open, which is why the parent closed its own
    // copy before this loop.
    if (n <= 0) break;
    output.append(buf, static_cast<size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  forgetChild(pid);
  // Death by a signal counts as failure too, and whatever was read is dropped.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return output;
}

}  // namespace tarnwick::bench
