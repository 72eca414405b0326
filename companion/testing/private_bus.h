#pragma once
// A bus daemon of the test's own, with its configuration and socket in a
// temporary folder, that the test can stop (SIGSTOP) and let go on: a bus
// that takes connections but neither reads nor answers. It is ended by its
// process id.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

extern char** environ;

namespace tarnwick::testing {

// One dbus-daemon started for a test, ended with it.
class PrivateBus {
 public:
  PrivateBus() { start(); }
  ~PrivateBus() {
    if (pid_ > 0) {
      sendSignal(SIGCONT);
      sendSignal(SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  bool ready() const { return !address_.empty(); }
  // Why it is not ready.
  const std::string& error() const { return error_; }
  const std::string& address() const { return address_; }
  // The daemon stops reading and answering, but its socket still takes
  // connections and as many bytes as the kernel buffers.
  void stop() { sendSignal(SIGSTOP); }
  void resume() { sendSignal(SIGCONT); }

 private:
  // Only ever to the daemon started here (never -1, which is every process).
  void sendSignal(int number) {
    if (pid_ > 0) ::kill(pid_, number);
  }

  void start() {
    char dir[] = "/tmp/tarnwick-bus-XXXXXX";
    if (!mkdtemp(dir)) {
      error_ = "no temporary folder";
      return;
    }
    dir_ = dir;
    std::string config = dir_ + "/bus.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig>\n  <type>session</type>\n"
                             "  <listen>unix:path="
                          << dir_
                          << "/socket</listen>\n  <auth>EXTERNAL</auth>\n"
                             "  <policy context=\"default\">\n"
                             "    <allow user=\"*\"/>\n    <allow own=\"*\"/>\n"
                             "    <allow send_destination=\"*\"/>\n    <allow receive_sender=\"*\"/>\n"
                             "  </policy>\n</busconfig>\n";
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
      error_ = "no pipe";
      return;
    }
    // Only the write end goes to the daemon, which prints its address there
    // once it listens.
    ::fcntl(out[1], F_SETFD, 0);
    std::string configArg = "--config-file=" + config;
    std::string printArg = "--print-address=" + std::to_string(out[1]);
    char* argv[] = {const_cast<char*>("dbus-daemon"), configArg.data(), const_cast<char*>("--nofork"), printArg.data(),
                    nullptr};
    // A process group of its own, whose parent (the test) is in another
    // group of the same session: a stopped daemon there is never sent
    // SIGHUP and SIGCONT as a member of a group left orphaned, which the
    // test's own group can become when one of its processes ends.
    posix_spawnattr_t attr;
    ::posix_spawnattr_init(&attr);
    ::posix_spawnattr_setpgroup(&attr, 0);
    ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    int spawned = ::posix_spawnp(&pid_, "dbus-daemon", nullptr, &attr, argv, environ);
    ::posix_spawnattr_destroy(&attr);
    ::close(out[1]);
    if (spawned != 0) {
      pid_ = -1;
      ::close(out[0]);
      error_ = "dbus-daemon did not start";
      return;
    }
    address_ = readLine(out[0]);
    ::close(out[0]);
    if (address_.empty()) error_ = "dbus-daemon printed no address";
  }

  // The first line from the descriptor, waiting for it up to ten seconds.
  static std::string readLine(int fd) {
    std::string line;
    char c = 0;
    pollfd readable{fd, POLLIN, 0};
    while (::poll(&readable, 1, 10000) > 0 && ::read(fd, &c, 1) == 1 && c != '\n') line += c;
    return c == '\n' ? line : std::string();
  }

  std::string dir_, address_, error_;
  pid_t pid_ = -1;
};

}  // namespace tarnwick::testing
