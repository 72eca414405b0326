#pragma once
// The companion as a child process on two pipes: started when first needed,
// one request at a time, each reply awaited within a bound and matched by
// its id, and started afresh after it ended or was given up. Its standard
// error is ours.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick::mcp {

// What to start: a program name or path and its arguments.
struct CompanionCommand {
  std::string program;  // a name is looked up beside this executable, then on PATH
  std::vector<std::string> args;
};

// A reply line, or why there is none (the companion could not be started,
// or it ended before it answered).
struct CompanionReply {
  std::string line;
  std::string error;
};

// One companion child at a time.
class CompanionChild {
 public:
  explicit CompanionChild(CompanionCommand command) : command_(std::move(command)) {}
  ~CompanionChild() { stop(); }
  CompanionChild(const CompanionChild&) = delete;
  CompanionChild& operator=(const CompanionChild&) = delete;

  // Writes one request line (with its line feed) and reads the reply line
  // that carries its id, starting the companion first when none runs. When
  // no reply comes within the bound the companion is ended and a new one
  // started.
  CompanionReply call(const std::string& requestLine, int64_t id, std::chrono::milliseconds bound);
  // Reaps a companion that ended while idle, so that no zombie stays.
  void reapIfEnded();
  // Ends the companion: closes its input, waits for it to exit, kills it
  // when it does not within a grace period.
  void stop();
  pid_t pid() const { return pid_; }

 private:
  // How a wait on the companion's pipes came out.
  enum class Wait { Ready, Ended, Late };
  using Deadline = std::chrono::steady_clock::time_point;

  bool start(std::string& error);
  Wait send(const std::string& line, Deadline deadline);
  // The next reply line into `line`.
  Wait receive(std::string& line, Deadline deadline);
  // Reaps the companion after its pipes failed and says how it ended.
  std::string ended();
  // Ends a companion that missed its bound, starts a new one and says so.
  std::string abandon(int64_t id, std::chrono::milliseconds bound);
  void closePipes();

  CompanionCommand command_;
  pid_t pid_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
  std::string buffer_;  // bytes read after the last complete line
};

// The program to run for a name: the path itself when it holds a '/', else
// the executable file of that name beside this program, else on PATH.
std::string resolveProgram(const std::string& program);

// "exit status N" or "killed by signal N (NAME)" for a waitpid status.
std::string describeStatus(int status);

}  // namespace tarnwick::mcp
