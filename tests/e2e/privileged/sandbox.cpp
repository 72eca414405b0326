/*
 * Builds a second root directory on a tmpfs, fills it with bind mounts of the machine's
 * directories and moves the process into it with chroot. enterSandbox runs the steps in a fixed
 * order, because each depends on what is mounted or still visible at that point. Each helper
 * returns an error text, or an empty string on success, and the first error ends the sequence with
 * the earlier mounts left in place.
 */
#include "sandbox.h"

#include "harness.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// The new root is built on a tmpfs over /tmp, which only this namespace sees.
constexpr const char* kNewRoot = "/tmp/root";

// Call this directly after the failed system call, as later calls may overwrite errno.
std::string failure(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

std::string mountTmpfs(const std::string& target, const char* options) {
  if (::mount("tmpfs", target.c_str(), "tmpfs", 0, options) != 0) return failure("mount tmpfs on " + target);
  return "";
}

// Mirrors every top-level entry of / but /tmp and /private into the new root.
std::string mirrorRoot() {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator("/", error)) {
    std::string name = entry.path().filename();
    if (name == "tmp" || name == "private") continue;
    std::string target = std::string(kNewRoot) + "/" + name;
    // Links are tested first because is_directory follows them. A link such as /bin to usr/bin is
    // recreated as a link and then resolves inside the new root.
    if (entry.is_symlink()) {
      fs::create_symlink(fs::read_symlink(entry.path()), target, error);
    } else if (entry.is_directory()) {
      fs::create_directory(target, error);
      // MS_REC carries along mounts below the directory, such as those under /dev. A bind mount
      // shares the machine's files, so writes below it reach the real ones; only the tmpfs mounts
      // are separate.
      if (::mount(entry.path().c_str(), target.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
        return failure("bind " + entry.path().string());
    }
  }
  return "";
}

std::string makePrivate() {
  for (const char* dir : {"/private/tmp", "/private/var/folders", "/private/var/tmp", "/tmp"}) {
    std::error_code error;
    // Directories that already exist are no error here, which matters for /tmp when keepProgram
    // has created it. The chmod that follows is needed because the umask limits the mode at
    // creation.
    fs::create_directories(dir, error);
    if (error) return std::string("create ") + dir;
    ::chmod(dir, 01777);
  }
  return "";
}

std::string installStandins(const std::string& program, const std::vector<std::string>& names) {
  if (std::string e = mountTmpfs("/usr/sbin", "mode=0755"); !e.empty()) return e;
  for (const std::string& name : names) {
    std::string target = "/usr/sbin/" + name;
    // The temporary stream is closed at the end of this statement, so the bytes are written out
    // before the owner and mode are set.
    std::ofstream(target, std::ios::binary) << program;
    if (::chown(target.c_str(), 0, 0) != 0 || ::chmod(target.c_str(), 0755) != 0) return failure("own " + target);
  }
  return "";
}

// The new root does not show the old /tmp: a program built there is copied
// to the same path inside it.
std::string keepProgram(const std::string& path, const std::string& bytes) {
  if (!path.starts_with("/tmp/")) return "";
  // For example, /tmp/build/runner is written to /tmp/root/tmp/build/runner, which is
  // /tmp/build/runner again after the chroot.
  std::string target = std::string(kNewRoot) + path;
  std::error_code error;
  fs::create_directories(fs::path(target).parent_path(), error);
  std::ofstream(target, std::ios::binary) << bytes;
  if (::chmod(target.c_str(), 0755) != 0) return failure("copy program to " + target);
  return "";
}

}  // namespace

std::string enterSandbox(const std::string& runner, const std::string& standin,
                         const std::vector<std::string>& standinNames) {
  if (::unshare(CLONE_NEWNS) != 0) return failure("unshare");
  // Where / is a shared mount, the mounts made below would otherwise spread back to the machine's
  // own namespace.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return failure("make / private");
  // Read both programs before /tmp is covered: the build may live there.
  std::string program = readFile(standin);
  if (program.empty()) return "read stand-in " + standin;
  std::string runnerBytes = readFile(runner);
  if (runnerBytes.empty()) return "read runner " + runner;
  if (std::string e = mountTmpfs("/tmp", "mode=1777"); !e.empty()) return e;
  std::error_code error;
  fs::create_directory(kNewRoot, error);
  if (std::string e = mirrorRoot(); !e.empty()) return e;
  if (std::string e = keepProgram(runner, runnerBytes); !e.empty()) return e;
  if (std::string e = keepProgram(standin, program); !e.empty()) return e;
  // chroot leaves the working directory where it was, outside the new root, until chdir moves it.
  if (::chroot(kNewRoot) != 0 || ::chdir("/") != 0) return failure("chroot");
  // This step and the next use absolute paths, so they must follow the chroot; before it they
  // would act on the machine's own tree.
  if (std::string e = makePrivate(); !e.empty()) return e;
  return installStandins(program, standinNames);
}

}  // namespace tarnwick
