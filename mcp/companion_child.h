#pragma once
// The companion as a child process on two pipes: started when first needed,
// one request at a time, and started afresh after it ended. Its standard
// error is ours.

#include <sys/types.h>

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

  // Writes one request line (with its line feed) and reads the reply line,
  // starting the companion first when none runs.
  CompanionReply call(const std::string& requestLine);
  // Reaps a companion that ended while idle, so that no zombie stays.
  void reapIfEnded();
  // Ends the companion: closes its input, waits for it to exit, kills it
  // when it does not within a grace period.
  void stop();
  pid_t pid() const { return pid_; }

 private:
  bool start(std::string& error);
  // Reaps the companion after its pipes failed and says how it ended.
  std::string ended();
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
