#pragma once
// A program started on three pipes, so tests can talk to it as its host
// does: write its standard input, read its standard output and error.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::e2e {

using std::chrono::milliseconds;

// How long any single wait on the child may take before the test gives up:
// only a guard against a hang, generous enough for a loaded machine.
inline constexpr milliseconds kPatience{60000};

// Which of the child's output streams to read.
enum class Stream { Out, Err };

// Extra set-up of the child's streams.
struct SpawnOptions {
  // The child's standard output is opened non-blocking, as some hosts do.
  bool nonBlockingStdout = false;
};

// Everything a child said about one input, given in full and then closed.
struct Transcript {
  std::vector<std::string> out;  // reply lines
  std::vector<std::string> err;  // diagnostic lines
  std::string outTail;           // bytes after the last line feed, if any
  std::string errTail;
  int status = -1;  // waitpid status
};

// One running child with its standard streams on pipes. SIGPIPE is reset to
// its default in the child, so a program that forgets to ignore it dies.
class ChildProcess {
 public:
  explicit ChildProcess(const std::string& path, SpawnOptions options = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  // Writes every byte; false once the child no longer reads.
  bool write(std::string_view bytes);
  void closeStdin();
  // Closes the read end of the child's standard output, as a host that
  // goes away would.
  void closeStdout();

  // What the stream delivers in one read, waiting up to `wait`; empty at
  // end of stream or when nothing came in time.
  std::string readChunk(Stream stream, milliseconds wait = kPatience);
  // The next whole line without its line feed; nothing at end of stream or
  // when no line came in time.
  std::optional<std::string> readLine(Stream stream, milliseconds wait = kPatience);
  // Every remaining line until the stream ends (or patience runs out).
  std::vector<std::string> readLines(Stream stream);
  // True when the stream has something to read within `wait`.
  bool readable(Stream stream, milliseconds wait);

  // Waits for the child to end and returns its waitpid status.
  int wait();

  // Writes the input while reading both outputs, closes standard input once
  // it is all written and collects everything until the child exits.
  Transcript talk(std::string_view input);

 private:
  int fd(Stream stream) const { return stream == Stream::Out ? stdout_ : stderr_; }
  std::string& pending(Stream stream) { return stream == Stream::Out ? outPending_ : errPending_; }

  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  int stderr_ = -1;
  std::string outPending_;  // bytes read but not yet returned as a line
  std::string errPending_;
  std::optional<int> status_;
};

// Starts the program and talks to it with the whole input.
Transcript converse(const std::string& path, std::string_view input);

}  // namespace tarnwick::e2e
