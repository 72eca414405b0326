/*
 * Answers both questions with one system call each and keeps no state between calls.
 */
#include "privileged/host.h"

#include <signal.h>
#include <sys/stat.h>

namespace tarnwick {

bool pathExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool ownerAlive(int32_t pid) {
  return ::kill(pid, 0) == 0;
}

}  // namespace tarnwick
