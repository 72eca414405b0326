/*
 * Starts the runner as a child process with its output on two pipes, gathers what it says and how
 * it ended, and builds the requests it is given. A request goes from JSON through base64 into a
 * command-line argument. Each successful startRunner must be followed by one collectRunner, which
 * closes the pipes and reaps the child.
 */
#include "harness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/base64.h"
#include "common/unicode.h"

namespace tarnwick {
namespace {

// Takes ownership of the descriptor and closes it. A read error other than EINTR counts as end of
// stream.
std::string readAll(int fd) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return bytes;
}

// Runs in the forked child and must not return into the test code, hence _exit on failure. The
// copies made by dup2 lack the close-on-exec flag, so they outlive execv.
[[noreturn]] void execRunner(const Launch& launch, int out, int err) {
  ::dup2(out, 1);
  ::dup2(err, 2);
  // Both an ignored signal and the signal mask are kept across execv.
  if (launch.blockAndIgnoreTerm) {
    ::signal(SIGTERM, SIG_IGN);
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &term, nullptr);
  }
  if (launch.dropRoot && ::setresuid(65534, 65534, 65534) != 0) ::_exit(127);
  std::vector<char*> argv{const_cast<char*>(TARNWICK_RUNNER)};
  for (const std::string& arg : launch.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  ::execv(TARNWICK_RUNNER, argv.data());
  ::_exit(127);
}

}  // namespace

RunningRunner startRunner(const Launch& launch) {
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) execRunner(launch, out[1], err[1]);
  ::close(out[1]);
  ::close(err[1]);
  // The parent's write ends are closed by now; left open, they would keep readAll from ever seeing
  // end of stream.
  return {pid, out[0], err[0]};
}

RunnerOutput collectRunner(RunningRunner runner) {
  RunnerOutput output;
  // Both pipes are drained at once, because a runner blocked on a full error pipe would never
  // close its output.
  std::thread errReader([&] { output.err = readAll(runner.errFd); });
  output.out = readAll(runner.outFd);
  errReader.join();
  while (::waitpid(runner.pid, &output.status, 0) < 0 && errno == EINTR) {
  }
  // Output that does not parse leaves json at its default, so tests can check it before use.
  if (auto json = parseJson(output.out)) output.json = *json;
  return output;
}

RunnerOutput runRunner(const Launch& launch) {
  return collectRunner(startRunner(launch));
}

RunnerOutput runRequest(const Json& request) {
  return runRunner(Launch{{encodeRequest(request)}});
}

std::string encodeRequest(const Json& request) {
  return base64Encode(request.dump());
}

// The C locale fixes the date format, so two calls for one process compare equal as text. The
// result is empty if ps cannot be started.
std::string startTimeOf(pid_t pid) {
  std::string command = "LC_ALL=C /bin/ps -o lstart= -p " + std::to_string(pid);
  FILE* ps = ::popen(command.c_str(), "r");
  if (ps == nullptr) return "";
  std::string text;
  char buffer[256];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, ps)) text.append(buffer, n);
  ::pclose(ps);
  return trimWhitespace(text);
}

Owner newOwner() {
  std::string pattern = "/private/tmp/owner-XXXXXX";
  // mkdtemp writes the final name into the string itself. The cancel file is only named here, not
  // created.
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return {pattern, pattern + "/cancel"};
}

Json requestFor(const std::vector<std::string>& argv, const Owner& owner) {
  // Computed once, since a process keeps its start time. A forked child would get its own pid but
  // the cached identity of its parent.
  static const std::string identity = startTimeOf(::getpid());
  return Json{{"argv", argv},
              {"cwd", "/"},
              {"cancelPath", owner.cancelPath},
              {"parentPid", ::getpid()},
              {"parentIdentity", identity},
              {"timeoutMs", 5000},
              {"outputLimitBytes", 4096}};
}

std::string standinPath() {
  return "/usr/sbin/scutil";
}

bool pathExists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling link counts as existing.
  return ::lstat(path.c_str(), &st) == 0;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<std::string> reportValues(const std::string& report, const std::string& key) {
  std::vector<std::string> values;
  std::istringstream lines(report);
  std::string line;
  while (std::getline(lines, line)) {
    // Only the first colon after the key separates, so "env:PATH=/usr/bin:/bin" yields
    // "PATH=/usr/bin:/bin". Order and duplicates are kept.
    if (line.rfind(key + ":", 0) == 0) values.push_back(line.substr(key.size() + 1));
  }
  return values;
}

}  // namespace tarnwick
