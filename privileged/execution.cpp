/*
 * Runs one program to its end and reports its status and captured output. execute() opens the
 * pipes, spawns the child and starts one detached reader for each stream, while the calling thread
 * polls for exit, timeout, cancellation or loss of the owner. Whatever ended the polling, the
 * process group is then killed, the leader reaped and the readers given a bounded time to finish.
 * The tails and the reader count are held by shared pointers because a reader may outlive
 * execute().
 */
#include "privileged/execution.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "privileged/host.h"
#include "privileged/spawn.h"
#include "privileged/tail.h"

namespace tarnwick {
namespace {

constexpr useconds_t kPollMicros = 50000;
// The time the group has between SIGTERM and SIGKILL.
constexpr useconds_t kTerminationGraceMicros = 200000;
constexpr auto kDrainWait = std::chrono::seconds(2);
constexpr size_t kReadBytes = 65536;

using Clock = std::chrono::steady_clock;

// Counts the drain threads still reading; the main thread waits on it with a deadline.
struct Drains {
  std::mutex lock;
  std::condition_variable done;
  int running = 0;

  void leave() {
    std::lock_guard guard(lock);
    --running;
    done.notify_all();
  }
  // Returns at the deadline even if readers are still running; the caller isn't told which
  // happened.
  void waitUntil(Clock::time_point deadline) {
    std::unique_lock guard(lock);
    done.wait_until(guard, deadline, [&] { return running == 0; });
  }
};

// The two pipes that carry the program's standard output and error.
struct OutputPipes {
  int outRead = -1, outWrite = -1, errRead = -1, errWrite = -1;
};

// Both pipes are close-on-exec, so the child keeps only the copies made by dup2, which don't carry
// that flag. On failure no descriptor stays open.
bool openPipes(OutputPipes& pipes) {
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return false;
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return false;
  }
  pipes = {out[0], out[1], err[0], err[1]};
  return true;
}

// posix_spawn wants writable, null-terminated pointer arrays, hence the copies. The caller must
// release them with freeCStrings, where the closing null is harmless.
std::vector<char*> cStrings(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (const std::string& s : strings) pointers.push_back(::strdup(s.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

void freeCStrings(std::vector<char*>& pointers) {
  for (char* p : pointers) std::free(p);
}

// The resolved program first, then the arguments after "argv" element 0.
std::vector<std::string> childArguments(const Run& run) {
  std::vector<std::string> args{run.program};
  // Needs at least one element in effectiveArgv. With program "/bin/ls" and arguments {"ls",
  // "-l"}, the child gets {"/bin/ls", "-l"}.
  args.insert(args.end(), run.effectiveArgv.begin() + 1, run.effectiveArgv.end());
  return args;
}

// Starts the program as the leader of a new process group; 0 on failure.
pid_t startProgram(const Run& run, const OutputPipes& pipes) {
  FileActions actions;
  posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(actions.get(), pipes.outWrite, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(actions.get(), pipes.errWrite, STDERR_FILENO);
  posix_spawn_file_actions_addchdir_np(actions.get(), run.request.cwd.c_str());
  // The group's id equals the child's pid, which lets terminateAndReap signal the whole group with
  // -child.
  SpawnAttributes attrs(/*newProcessGroup=*/true);
  std::vector<char*> args = cStrings(childArguments(run));
  std::vector<char*> env = cStrings(childEnvironment());
  pid_t child = 0;
  int spawned = ::posix_spawn(&child, run.program.c_str(), actions.get(), attrs.get(), args.data(), env.data());
  freeCStrings(args);
  freeCStrings(env);
  return spawned == 0 ? child : 0;
}

void drain(int fd, std::shared_ptr<Tail> tail, std::shared_ptr<Drains> drains) {
  auto buffer = std::make_unique<char[]>(kReadBytes);
  for (;;) {
    ssize_t n = ::read(fd, buffer.get(), kReadBytes);
    if (n < 0 && errno == EINTR) continue;
    // End of file comes only when every copy of the write end is closed, including those inherited
    // by the program's own children.
    if (n <= 0) break;
    tail->add(std::string_view(buffer.get(), static_cast<size_t>(n)));
  }
  ::close(fd);
  drains->leave();
}

// Detached: a drain held open by a process outside the group must not delay the result.
void startDrain(int fd, std::shared_ptr<Tail> tail, std::shared_ptr<Drains> drains) {
  {
    std::lock_guard guard(drains->lock);
    // Counted before the thread exists; otherwise waitUntil could see zero and return before a
    // reader had started.
    ++drains->running;
  }
  std::thread(drain, fd, std::move(tail), std::move(drains)).detach();
}

int64_t elapsedMs(Clock::time_point started) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
}

bool programEnded(pid_t child) {
  siginfo_t info{};
  // WNOWAIT leaves the exited child unreaped, so its pid can't be reused before the group is
  // signalled. With WNOHANG, a child still running leaves si_pid at 0. An error counts as ended,
  // so the polling can't go on forever.
  if (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return true;
  return info.si_pid != 0;
}

// How the supervision loop was left.
struct Supervision {
  bool timedOut = false;
  bool cancelled = false;
};

Supervision supervise(pid_t child, const Request& request, Clock::time_point started) {
  Supervision last;
  for (;;) {
    // Exit is checked first and returns clear flags, so a program found finished after its time
    // limit isn't reported as timed out.
    if (programEnded(child)) return {};
    last.timedOut = elapsedMs(started) >= request.timeoutMs;
    // A lost owner is reported as a cancellation; timedOut may be set as well, if the limit has
    // passed by the same poll.
    if (!ownerAlive(request.parentPid)) {
      last.cancelled = true;
      return last;
    }
    last.cancelled = pathExists(request.cancelPath);
    if (last.timedOut || last.cancelled) return last;
    ::usleep(kPollMicros);
  }
}

// Ends whatever is left in the group; the unreaped leader keeps its status.
int terminateAndReap(pid_t child) {
  ::kill(-child, SIGTERM);
  ::usleep(kTerminationGraceMicros);
  ::kill(-child, SIGKILL);
  int status = 0;
  // Only an interrupted wait is repeated.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

Json resultObject(int status, const Supervision& supervision, Tail& out, Tail& err, Clock::time_point started) {
  Tail::Snapshot stdoutTail = out.result();
  Tail::Snapshot stderrTail = err.result();
  // The low seven bits hold the terminating signal and the next byte the exit code: 0x0300 gives
  // exitCode 3 and a null signal, while 9 gives signal 9 and a null exitCode.
  int signal = status & 0x7f;
  return Json{
      {"ok", true},
      {"exitCode", signal == 0 ? Json((status >> 8) & 0xff) : Json(nullptr)},
      {"signal", signal == 0 ? Json(nullptr) : Json(signal)},
      {"stdout", std::move(stdoutTail.text)},
      {"stderr", std::move(stderrTail.text)},
      {"stdoutBytes", stdoutTail.bytes},
      {"stderrBytes", stderrTail.bytes},
      {"timedOut", supervision.timedOut},
      {"cancelled", supervision.cancelled},
      {"durationMs", elapsedMs(started)},
  };
}

}  // namespace

const std::vector<std::string>& childEnvironment() {
  static const std::vector<std::string> environment = {
      "PATH=/usr/bin:/bin:/usr/sbin:/sbin", "HOME=/var/root", "LANG=en_US.UTF-8", "LC_ALL=en_US.UTF-8",
      "TERM=dumb",
  };
  return environment;
}

Checked<Json> execute(const Run& run) {
  OutputPipes pipes;
  if (!openPipes(pipes)) return Refusal{kSpawnFailed};
  // The parent's write ends are closed straight after the spawn, whether or not it worked; left
  // open, they would keep the readers from ever seeing end of file.
  pid_t child = startProgram(run, pipes);
  ::close(pipes.outWrite);
  ::close(pipes.errWrite);
  if (child == 0) {
    ::close(pipes.outRead);
    ::close(pipes.errRead);
    return Refusal{kSpawnFailed};
  }
  auto limit = static_cast<size_t>(run.request.outputLimitBytes);
  // Each stream has its own tail, so the limit applies to each one separately.
  auto out = std::make_shared<Tail>(limit);
  auto err = std::make_shared<Tail>(limit);
  auto drains = std::make_shared<Drains>();
  startDrain(pipes.outRead, out, drains);
  startDrain(pipes.errRead, err, drains);
  Clock::time_point started = Clock::now();

  Supervision supervision = supervise(child, run.request, started);
  // Also runs after a normal exit, to end background processes left in the group. Every run
  // therefore takes at least the grace period, and durationMs, read later, includes it.
  int status = terminateAndReap(child);
  // One deadline covers both readers. If it passes, the result holds what the tails have collected
  // so far.
  drains->waitUntil(Clock::now() + kDrainWait);
  return resultObject(status, supervision, *out, *err, started);
}

}  // namespace tarnwick
