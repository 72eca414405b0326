/*
 * Turns the first argument into a real path, then judges it by directory and name, and by owner
 * and mode. The directory test compares text only, so it expects the path that resolveProgram
 * returned.
 */
#include "privileged/program.h"

#include <climits>
#include <cstdlib>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick {
namespace {

const std::set<std::string_view, std::less<>> supportedPrograms = {
    "id", "whoami", "hostname", "ls", "stat", "df", "du", "lsof", "mkdir", "installer",
    "route", "networksetup", "scutil", "softwareupdate", "dscacheutil",
};

// The trailing slashes keep "/binx/ls" from matching "/bin/".
constexpr std::string_view kProgramDirectories[] = {"/bin/", "/usr/bin/", "/sbin/", "/usr/sbin/"};

std::string absolutePath(const std::string& path) {
  if (path.starts_with('/')) return path;
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return path;
  return std::string(cwd) + "/" + path;
}

}  // namespace

std::string resolveProgram(const std::string& argv0) {
  std::string absolute = absolutePath(argv0);
  char resolved[PATH_MAX];
  if (::realpath(absolute.c_str(), resolved) == nullptr) return absolute;
  return resolved;
}

// The result points into the argument, which must outlive it. "/usr/sbin/installer/" gives
// "installer", and "/" gives an empty view.
std::string_view lastPathComponent(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool isSupportedProgram(std::string_view program) {
  bool inDirectory = false;
  for (std::string_view directory : kProgramDirectories) inDirectory = inDirectory || program.starts_with(directory);
  // Subdirectories count as inside, and the name must match in case.
  return inDirectory && supportedPrograms.contains(lastPathComponent(program));
}

bool isTrustedProgram(const std::string& program) {
  struct stat st;
  if (::stat(program.c_str(), &st) != 0) return false;
  return st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace tarnwick
