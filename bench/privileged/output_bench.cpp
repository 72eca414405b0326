// Output memory: the runner supervises a program that writes 1 GiB to its
// standard output. Prints the runner's peak resident memory (target: under
// 16 MiB) and whether the result holds exactly the last "outputLimitBytes"
// bytes. Runs as root in a private mount namespace, like the black-box tests.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "common/base64.h"
#include "common/json.h"
#include "common/unicode.h"
#include "sandbox.h"

using namespace tarnwick;

namespace {

constexpr long kOutputBytes = 1L << 30;
constexpr int kLimit = 32768;

std::string startTimeOf(pid_t pid) {
  std::string command = "LC_ALL=C /bin/ps -o lstart= -p " + std::to_string(pid);
  FILE* ps = ::popen(command.c_str(), "r");
  std::string text;
  char buffer[256];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, ps)) text.append(buffer, n);
  ::pclose(ps);
  return trimWhitespace(text);
}

std::string expectedTail() {
  std::string tail;
  for (long i = kOutputBytes - kLimit; i < kOutputBytes; ++i) tail += static_cast<char>('a' + i % 23);
  return tail;
}

}  // namespace

int main() {
  if (::geteuid() != 0) {
    std::fprintf(stderr, "needs root\n");
    return 1;
  }
  if (std::string error = enterSandbox(TARNWICK_RUNNER, BENCH_STANDIN, {"scutil"}); !error.empty()) {
    std::fprintf(stderr, "sandbox: %s\n", error.c_str());
    return 1;
  }
  std::string owner = "/private/tmp/owner-XXXXXX";
  ::mkdtemp(owner.data());
  Json request{{"argv", {"/usr/sbin/scutil", "--quiet", "--spew-pattern=" + std::to_string(kOutputBytes)}},
               {"cwd", "/"}, {"cancelPath", owner + "/cancel"}, {"parentPid", ::getpid()},
               {"parentIdentity", startTimeOf(::getpid())}, {"timeoutMs", 120000}, {"outputLimitBytes", kLimit}};
  std::string argument = base64Encode(request.dump());

  int out[2];
  if (::pipe(out) != 0) return 1;
  auto start = std::chrono::steady_clock::now();
  pid_t runner = ::fork();
  if (runner == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    ::execl(TARNWICK_RUNNER, TARNWICK_RUNNER, argument.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  std::string text;
  char buffer[65536];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  int status = 0;
  struct rusage usage {};
  ::wait4(runner, &status, 0, &usage);
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  std::optional<Json> result = parseJson(text);
  if (!result || (*result)["ok"] != true) {
    std::fprintf(stderr, "runner result: %s\n", text.c_str());
    return 1;
  }
  bool exactTail = (*result)["stdout"] == expectedTail();
  bool allCounted = (*result)["stdoutBytes"] == kOutputBytes;
  // ru_maxrss covers the runner and the reaped stand-in; the stand-in holds
  // only its 1.5 MiB block, so this bounds the runner from above.
  std::printf("1 GiB through the runner in %.2f s\n", took);
  std::printf("peak resident memory: %.1f MiB (target < 16 MiB)\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
  std::printf("stdoutBytes = 2^30: %s; stdout holds exactly the last %d bytes: %s\n", allCounted ? "yes" : "NO", kLimit,
              exactTail ? "yes" : "NO");
  return exactTail && allCounted ? 0 : 1;
}
