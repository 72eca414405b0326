#pragma once
// Programs the live tests start themselves: an argument list, an environment
// of their own, standard input and output on pipes, standard error in a file.
// Each is ended by its process id, never by name.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::live {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long the tests wait for anything the desktop or a program should do:
// only a guard against hangs, generous for a loaded two-core machine.
inline constexpr milliseconds kPatience{20000};

inline Clock::time_point deadlineIn(milliseconds wait = kPatience) { return Clock::now() + wait; }

// Environment variables by name.
using EnvMap = std::map<std::string, std::string>;

// This process's environment with `overrides` set and `removals` taken out.
EnvMap currentEnvironment(const EnvMap& overrides = {}, const std::vector<std::string>& removals = {});

// One running child. Its standard error goes to `errPath` (appended).
class LiveProcess {
 public:
  LiveProcess(const std::vector<std::string>& argv, const EnvMap& env, const std::string& errPath = "/dev/null");
  ~LiveProcess();
  LiveProcess(const LiveProcess&) = delete;
  LiveProcess& operator=(const LiveProcess&) = delete;

  pid_t pid() const { return pid_; }

  // Writes every byte; false once the child no longer reads.
  bool write(std::string_view bytes);
  void closeStdin();
  // The next line of standard output without its line feed; nothing at end
  // of output or when no line came before the deadline.
  std::optional<std::string> readLine(Clock::time_point deadline);
  // Everything left on standard output until it ends (or the deadline).
  std::string readAll(Clock::time_point deadline);
  // The waitpid status once the child has ended, waiting until the deadline.
  std::optional<int> waitExit(Clock::time_point deadline);
  // Ends the child if it still runs: closes its input, then TERM, then KILL
  // after a grace period; always reaps it.
  void end();

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string pending_;
  std::optional<int> status_;
};

// Runs a tool to its end and returns its standard output, or nothing when it
// could not run or did not exit with status 0.
std::optional<std::string> runTool(const std::vector<std::string>& argv, const EnvMap& env);

}  // namespace tarnwick::live
