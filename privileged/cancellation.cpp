/*
 * Derives the parent directory of a cancellation path and claims it for one run. The mode check
 * and the marker creation both go through one open descriptor, so they act on the same directory
 * even if the path is renamed in between.
 */
#include "privileged/cancellation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick {
namespace {

bool isPrivateDirectory(int directoryFD) {
  struct stat directoryStat;
  if (::fstat(directoryFD, &directoryStat) != 0) return false;
  return (directoryStat.st_mode & 0777) == 0700;
}

}  // namespace

std::string directoryPathOf(std::string_view cancelPath) {
  while (cancelPath.size() > 1 && cancelPath.ends_with('/')) cancelPath.remove_suffix(1);
  size_t slash = cancelPath.rfind('/');
  // With no slash, as in "cancel", the parent is the current directory.
  if (slash == std::string_view::npos) return ".";
  // For "/cancel" the substring would be empty, so the root is returned by itself.
  if (slash == 0) return "/";
  return std::string(cancelPath.substr(0, slash));
}

std::optional<Refusal> claimCancellationDirectory(const std::string& directoryPath) {
  int directoryFD = ::open(directoryPath.c_str(), O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
  if (directoryFD < 0) return Refusal{kCancelPathInvalid};
  if (!isPrivateDirectory(directoryFD)) {
    ::close(directoryFD);
    return Refusal{kCancelPathInvalid};
  }
  // Exclusive creation is the lock: a marker left by an earlier run refuses this one.
  int readyFD = ::openat(directoryFD, "running", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  ::close(directoryFD);
  if (readyFD < 0) return Refusal{kOperationConflict};
  ::close(readyFD);
  return std::nullopt;
}

}  // namespace tarnwick
