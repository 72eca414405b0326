// Replies per second through the built companion over pipes, as a ratio
// against the line-echo baseline measured in the same run. The machines are
// shared and noisy, so only the ratio means anything.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tarnwick {
namespace {

constexpr int kRequests = 100000;
constexpr int kRounds = 5;
constexpr double kTarget = 0.5;

[[noreturn]] void die(const char* what) {
  std::perror(what);
  std::exit(2);
}

// A program under measurement, its standard input and output on pipes.
struct Server {
  pid_t pid = -1;
  int in = -1;
  int out = -1;
};

Server start(const char* path) {
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) < 0 || ::pipe2(out, O_CLOEXEC) < 0) die("pipe2");
  int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, devNull, STDERR_FILENO);
  Server s;
  char* argv[] = {const_cast<char*>(path), nullptr};
  if (::posix_spawn(&s.pid, path, &actions, nullptr, argv, environ) != 0) die(path);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  ::close(devNull);
  s.in = in[1];
  s.out = out[0];
  return s;
}

void writeAll(int fd, const std::string& bytes) {
  for (size_t at = 0; at < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + at, std::min<size_t>(bytes.size() - at, 65536));
    if (n < 0) die("write");
    at += static_cast<size_t>(n);
  }
}

// One run of a server: replies per second of wall-clock time, from the
// first byte written to the last line read, and per second of the server's
// own processor time (user and system), which other load on a shared
// machine disturbs less.
struct Rate {
  double wall;
  double cpu;
};

Rate replyRate(const char* path, const std::string& requests, int count) {
  Server s = start(path);
  auto begin = std::chrono::steady_clock::now();
  std::thread writer([&] { writeAll(s.in, requests); });
  char buf[65536];
  for (int lines = 0; lines < count;) {
    ssize_t n = ::read(s.out, buf, sizeof buf);
    if (n <= 0) die("read: server ended early");
    lines += static_cast<int>(std::count(buf, buf + n, '\n'));
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  writer.join();
  ::close(s.in);
  ::close(s.out);
  rusage usage{};
  if (::wait4(s.pid, nullptr, 0, &usage) < 0) die("wait4");
  double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return {count / seconds, count / cpu};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// One kind of request, measured against the echo in alternating rounds so
// that drift in machine load falls on both alike.
bool measure(const char* label, const std::string& line) {
  std::string requests;
  for (int i = 0; i < kRequests; ++i) requests += line;
  std::vector<double> companionWall, echoWall, companionCpu, echoCpu;
  for (int round = 0; round < kRounds; ++round) {
    Rate echo = replyRate(TARNWICK_LINE_ECHO_PATH, requests, kRequests);
    Rate companion = replyRate(TARNWICK_COMPANION_PATH, requests, kRequests);
    echoWall.push_back(echo.wall);
    echoCpu.push_back(echo.cpu);
    companionWall.push_back(companion.wall);
    companionCpu.push_back(companion.cpu);
  }
  double wallRatio = median(companionWall) / median(echoWall);
  double cpuRatio = median(companionCpu) / median(echoCpu);
  std::printf("%-15s wall: companion %8.0f/s  echo %8.0f/s  ratio %.2f%s\n", label, median(companionWall),
              median(echoWall), wallRatio, wallRatio < kTarget ? "  BELOW TARGET" : "");
  std::printf("%-15s cpu:  companion %8.0f/s  echo %8.0f/s  ratio %.2f\n", "", median(companionCpu),
              median(echoCpu), cpuRatio);
  return wallRatio >= kTarget;
}

}  // namespace
}  // namespace tarnwick

int main() {
  using namespace tarnwick;
  ::signal(SIGPIPE, SIG_IGN);
  std::printf("replies per second over pipes, median of %d rounds of %d requests; target ratio %.1f\n", kRounds,
              kRequests, kTarget);
  bool info = measure("info", "{\"id\":1234567,\"method\":\"info\"}\n");
  bool unknown = measure("unknown method", "{\"id\":1234567,\"method\":\"no-such-method\"}\n");
  return info && unknown ? 0 : 1;
}
