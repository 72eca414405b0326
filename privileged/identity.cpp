/*
 * Runs "/bin/ps" as a child with its standard output on a pipe and takes the printed text as the
 * start time. The parent reads to end of file, then reaps the child, and only exit status 0 lets
 * the text through. The child gets a fixed environment, so the caller's locale cannot change the
 * date format.
 */
#include "privileged/identity.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "common/unicode.h"
#include "privileged/spawn.h"

namespace tarnwick {
namespace {

std::string readToEnd(int fd) {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // End of file and a read error both return what was gathered so far.
    if (n <= 0) return bytes;
    bytes.append(buffer, static_cast<size_t>(n));
  }
}

bool exitedCleanly(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::optional<std::string> processStartTime(int32_t pid) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
  FileActions actions;
  posix_spawn_file_actions_adddup2(actions.get(), pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  SpawnAttributes attrs(/*newProcessGroup=*/false);

  std::string pidText = std::to_string(pid);
  char* args[] = {const_cast<char*>("/bin/ps"), const_cast<char*>("-o"), const_cast<char*>("lstart="),
                  const_cast<char*>("-p"), pidText.data(), nullptr};
  char* env[] = {const_cast<char*>("PATH=/usr/bin:/bin"), const_cast<char*>("LC_ALL=C"), nullptr};
  pid_t child = 0;
  // The parent's write end is closed right after the spawn; while it stayed open, the read would
  // not reach end of file.
  int spawned = ::posix_spawn(&child, "/bin/ps", actions.get(), attrs.get(), args, env);
  ::close(pipeFds[1]);
  if (spawned != 0) {
    ::close(pipeFds[0]);
    return std::nullopt;
  }
  // Read before reaping so that a full pipe can never stall "/bin/ps".
  std::string output = readToEnd(pipeFds[0]);
  ::close(pipeFds[0]);
  if (!exitedCleanly(child)) return std::nullopt;
  return trimWhitespace(decodeUtf8Lossy(output));
}

}  // namespace tarnwick
