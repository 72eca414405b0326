/*
 * Runs a program with its standard streams on pipes and lets a test write to it, read from it and
 * collect its exit status. The constructor spawns the child and makes the test's ends
 * non-blocking, so reads and writes retry and wait in poll. readLine keeps the bytes beyond a line
 * feed in a buffer for each stream; readable looks there first and talk takes the buffers over,
 * but readChunk goes straight to the pipe. wait stores the status, which tells the destructor
 * whether the child must still be killed and reaped.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace tarnwick::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Reads errno, so it must be called before anything else can change it.
void fail(const char* what) { throw std::runtime_error(std::string(what) + ": " + std::strerror(errno)); }

void setNonBlocking(int fd) {
  // F_SETFL replaces all the status flags, so the present ones are read first and kept.
  if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) < 0) fail("fcntl");
}

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  // The mark -1 makes a second close harmless, and poll skips negative descriptors, which talk
  // relies on.
  fd = -1;
}

// Waits until the descriptor is ready for `events`; false on timeout.
bool waitFor(int fd, short events, milliseconds wait) {
  pollfd p{fd, events, 0};
  for (;;) {
    int n = ::poll(&p, 1, static_cast<int>(wait.count()));
    // A hang-up or an error also counts as ready; the read or write that follows finds out which
    // it is.
    if (n >= 0) return n > 0;
    if (errno != EINTR) fail("poll");
  }
}

// A pipe whose two ends close on exec; the child gets its end through dup2.
struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    // Without close-on-exec the child would keep a copy of the write end of its own input and
    // never see it end.
    if (::pipe2(fds, O_CLOEXEC) < 0) fail("pipe2");
    read = fds[0];
    write = fds[1];
  }
};

}  // namespace

ChildProcess::ChildProcess(const std::string& path, SpawnOptions options) {
  // The test itself must survive writing to a child that has gone.
  ::signal(SIGPIPE, SIG_IGN);
  Pipe in, out, err;
  // The flag belongs to the open pipe end, not to the descriptor number, so the child finds it set
  // on its standard output.
  if (options.nonBlockingStdout) setNonBlocking(out.write);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.read, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err.write, STDERR_FILENO);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  // An ignored signal stays ignored across exec, so the child would inherit the setting made
  // above; this gives it the default back.
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  int rc = ::posix_spawn(&pid_, path.c_str(), &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(in.read);
  ::close(out.write);
  ::close(err.write);
  // The child's ends are closed here by now. If the test kept the write ends open, reading would
  // never reach the end of the stream.
  stdin_ = in.write;
  stdout_ = out.read;
  stderr_ = err.read;
  if (rc != 0) {
    // posix_spawn returns its error code, while fail takes it from errno.
    errno = rc;
    fail("posix_spawn");
  }
  setNonBlocking(stdin_);
  setNonBlocking(stdout_);
  setNonBlocking(stderr_);
}

ChildProcess::~ChildProcess() {
  closeFd(stdin_);
  closeFd(stdout_);
  closeFd(stderr_);
  if (!status_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

bool ChildProcess::write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(stdin_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      // The limit applies to each wait, not to the whole write, so a child that reads slowly but
      // steadily may take longer.
      if (!waitFor(stdin_, POLLOUT, kPatience)) return false;
    } else if (n < 0 && errno != EINTR) {
      // Also the way out when the child no longer reads: with SIGPIPE ignored, write fails with
      // EPIPE.
      return false;
    }
  }
  return true;
}

void ChildProcess::closeStdin() { closeFd(stdin_); }

void ChildProcess::closeStdout() { closeFd(stdout_); }

// An empty result means end of stream or timeout, and the caller cannot tell which. Even with a
// wait of zero one read is tried.
std::string ChildProcess::readChunk(Stream stream, milliseconds wait) {
  char buf[65536];
  auto deadline = Clock::now() + wait;
  for (;;) {
    ssize_t n = ::read(fd(stream), buf, sizeof buf);
    if (n >= 0) return std::string(buf, static_cast<size_t>(n));
    if (errno == EINTR) continue;
    if (errno != EAGAIN) fail("read");
    auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || !waitFor(fd(stream), POLLIN, left)) return {};
  }
}

std::optional<std::string> ChildProcess::readLine(Stream stream, milliseconds wait) {
  std::string& buffer = pending(stream);
  auto deadline = Clock::now() + wait;
  size_t lf;
  while ((lf = buffer.find('\n')) == std::string::npos) {
    auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    // The deadline covers the whole line, so each chunk gets only the time left. A negative rest
    // becomes zero, which still picks up bytes already in the pipe.
    std::string chunk = readChunk(stream, std::max(left, milliseconds(0)));
    // The unfinished line stays in the buffer, and a later call goes on from it.
    if (chunk.empty()) return std::nullopt;
    buffer += chunk;
  }
  std::string line = buffer.substr(0, lf);
  buffer.erase(0, lf + 1);
  return line;
}

std::vector<std::string> ChildProcess::readLines(Stream stream) {
  std::vector<std::string> lines;
  while (std::optional<std::string> line = readLine(stream)) lines.push_back(std::move(*line));
  return lines;
}

bool ChildProcess::readable(Stream stream, milliseconds wait) {
  // Half a line in the buffer is enough for true, and so is the end of the stream.
  return !pending(stream).empty() || waitFor(fd(stream), POLLIN, wait);
}

int ChildProcess::wait() {
  // A child can be reaped only once, so later calls get the stored status. It is the raw value
  // from waitpid, to be read with WIFEXITED and the like.
  if (status_) return *status_;
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) fail("waitpid");
  }
  status_ = status;
  return status;
}

namespace {

// Appends what the descriptor holds; false at end of stream.
bool drain(int fd, std::string& into) {
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      into.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    // Nothing more for now, but the stream is still open.
    if (errno == EAGAIN) return true;
    fail("read");
  }
}

// Cuts text into lines; what follows the last line feed goes to `tail`.
std::vector<std::string> splitLines(const std::string& text, std::string& tail) {
  std::vector<std::string> lines;
  size_t start = 0;
  // For "a", a line feed and "b" this gives one line "a" and the tail "b"; a text that ends in a
  // line feed leaves an empty tail.
  for (size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1)
    lines.push_back(text.substr(start, lf - start));
  tail = text.substr(start);
  return lines;
}

}  // namespace

Transcript ChildProcess::talk(std::string_view input) {
  // Input and both outputs move together, so neither side can stall on a
  // full pipe.
  std::string out = std::move(outPending_), err = std::move(errPending_);
  // With nothing to send, the child must see the end of its input at once; otherwise the loop
  // closes it after the last byte.
  if (input.empty()) closeStdin();
  auto deadline = Clock::now() + kPatience;
  while ((stdout_ >= 0 || stderr_ >= 0) && Clock::now() < deadline) {
    pollfd p[3] = {{stdin_, POLLOUT, 0}, {stdout_, POLLIN, 0}, {stderr_, POLLIN, 0}};
    // Wakes at least every 100 ms, so the deadline is looked at even when the child is silent.
    if (::poll(p, 3, 100) < 0 && errno != EINTR) fail("poll");
    if (p[0].revents) {
      ssize_t n = ::write(stdin_, input.data(), input.size());
      if (n > 0) input.remove_prefix(static_cast<size_t>(n));
      // If the child stops reading, the rest of the input is dropped, but its output is still
      // collected.
      if ((n < 0 && errno != EAGAIN && errno != EINTR) || input.empty()) closeStdin();
    }
    if (p[1].revents && !drain(stdout_, out)) closeFd(stdout_);
    if (p[2].revents && !drain(stderr_, err)) closeFd(stderr_);
  }
  Transcript t;
  t.out = splitLines(out, t.outTail);
  t.err = splitLines(err, t.errTail);
  t.status = wait();
  return t;
}

Transcript converse(const std::string& path, std::string_view input) { return ChildProcess(path).talk(input); }

}  // namespace tarnwick::e2e
