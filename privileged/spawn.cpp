/*
 * Prepares what a child inherits. The descriptor sweep covers only what is open when it is called,
 * so descriptors opened later need their own close-on-exec flag.
 */
#include "privileged/spawn.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace tarnwick {
namespace {

// For kernels without close_range: walk the descriptor table.
void markDescriptorsOneByOne() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return;
  std::vector<int> fds;
  while (dirent* entry = ::readdir(dir)) {
    int fd = std::atoi(entry->d_name);
    // The entries "." and ".." become 0 through atoi and drop out; the directory's own descriptor
    // is skipped because closedir ends it.
    if (fd > 2 && fd != ::dirfd(dir)) fds.push_back(fd);
  }
  ::closedir(dir);
  for (int fd : fds) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

}  // namespace

void closeInheritedDescriptorsOnExec() {
  if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) markDescriptorsOneByOne();
}

SpawnAttributes::SpawnAttributes(bool newProcessGroup) {
  posix_spawnattr_init(&attrs_);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (newProcessGroup) {
    flags |= POSIX_SPAWN_SETPGROUP;
    // Group 0 means the child's own process id becomes the group id.
    posix_spawnattr_setpgroup(&attrs_, 0);
  }
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attrs_, &none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigdefault(&attrs_, &all);
  // Without its flag, a value set above would be ignored.
  posix_spawnattr_setflags(&attrs_, flags);
}

SpawnAttributes::~SpawnAttributes() {
  posix_spawnattr_destroy(&attrs_);
}

}  // namespace tarnwick
