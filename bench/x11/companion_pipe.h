#pragma once
// What the live-desktop benchmarks share: the built companion driven over
// pipes one request at a time, and the refusal to run without a display.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace tarnwick::bench {

// Exits with a message unless `variable` (DISPLAY for X11, WAYLAND_DISPLAY
// for sway) names a display to run on.
void requireDisplay(const char* program, const char* variable = "DISPLAY");

// Prints the failure, ends every child still registered below, and exits
// with status 2 (a broken run, not a slow one).
[[noreturn]] void fail(const std::string& what);

// The children fail() ends, by pid; a child leaves the list once reaped.
void registerChild(pid_t pid);
void forgetChild(pid_t pid);

// Starts args[0] (a path) as a child with its standard input and output on
// pipes (our ends in toChild and fromChild, closed on exec), its standard
// error on errorFd when one is given, and extraEnv ("KEY=VALUE") added to
// its environment; registers it and returns its pid. Fails the run if it
// cannot be started.
pid_t spawnWithPipes(const std::vector<std::string>& args, int& toChild, int& fromChild, int errorFd = -1,
                     const std::vector<std::string>& extraEnv = {});

// The companion as a child of this process, its standard input and output
// on pipes; its diagnostics go to our standard error, or to `errorFd` when
// one is given, and `extraEnv` ("KEY=VALUE") is added to its environment.
class CompanionPipe {
 public:
  explicit CompanionPipe(const char* path, int errorFd = -1, const std::vector<std::string>& extraEnv = {});
  ~CompanionPipe();
  CompanionPipe(const CompanionPipe&) = delete;
  CompanionPipe& operator=(const CompanionPipe&) = delete;

  // Writes one request line and returns the reply line, without its newline.
  std::string call(const std::string& requestLine);
  // Closes the companion's input and waits for it to end; its exit status.
  int finish();
  pid_t pid() const { return pid_; }

 private:
  std::string readLine();

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string pending_;  // bytes read past the last reply line
};

double secondsSince(std::chrono::steady_clock::time_point start);
double median(std::vector<double> values);

}  // namespace tarnwick::bench
