// A whole "capture-frame" reply (the first display as a base64 PNG, through
// the built companion) against scrot capturing the same screen to a PNG file,
// both measured in the same run: the median of several rounds each, and
// their ratio (target: the companion at least 5 times faster).
// Run it in a private desktop with something on the screen:
//   scripts/desktop run --app gtk3-widget-factory -- build-bench/bench/bench_x11_capture_frame

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/x11/checked_requests.h"
#include "bench/x11/companion_pipe.h"
#include "common/json.h"

extern char** environ;

namespace tarnwick::bench {
namespace {

constexpr int kRounds = 9;
constexpr int kCapturesPerRound = 5;
constexpr double kTarget = 5.0;
const std::string kRequest = R"({"id":1,"method":"capture-frame"})";

// Runs scrot once, writing the screen with the pointer to `file`; fails the
// run unless it exits 0 and leaves a PNG.
void runScrot(const std::string& file) {
  std::filesystem::remove(file);
  std::vector<std::string> args = {"scrot", "--pointer", "--overwrite", file};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int spawned = ::posix_spawnp(&pid, "scrot", nullptr, nullptr, argv.data(), environ);
  if (spawned != 0) fail(std::string("scrot: ") + std::strerror(spawned) + " (scripts/install-deps installs it)");
  registerChild(pid);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  forgetChild(pid);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("scrot did not exit with status 0");
  std::error_code error;
  if (std::filesystem::file_size(file, error) < 1000 || error) fail("scrot wrote no image to " + file);
}

// Seconds per scrot run, over one round.
double scrotRound(const std::string& file) {
  auto begin = std::chrono::steady_clock::now();
  for (int i = 0; i < kCapturesPerRound; ++i) runScrot(file);
  return secondsSince(begin) / kCapturesPerRound;
}

}  // namespace
}  // namespace tarnwick::bench

int main(int, char** argv) {
  using namespace tarnwick::bench;
  requireDisplay(argv[0]);
  ::signal(SIGPIPE, SIG_IGN);
  char dir[] = "/tmp/tarnwick-bench-capture-XXXXXX";
  if (!::mkdtemp(dir)) fail(std::string("mkdtemp: ") + std::strerror(errno));
  const std::string file = std::string(dir) + "/screen.png";

  CompanionPipe companion(TARNWICK_COMPANION_PATH);
  // The first capture sets up what later ones keep; scrot's first run warms
  // the file cache. Neither counts.
  size_t pngBytes = checkFrame(companion.call(tarnwick::bench::kRequest));
  runScrot(file);
  std::vector<double> ours, theirs;
  // The two alternate round by round, so that drift in the machine's load
  // falls on both alike.
  for (int round = 0; round < kRounds; ++round) {
    ours.push_back(timeRepeated(companion, tarnwick::bench::kRequest, kCapturesPerRound));
    checkFrame(companion.call(tarnwick::bench::kRequest));
    theirs.push_back(scrotRound(file));
  }
  if (int status = companion.finish(); status != 0) fail("the companion exited with status " + std::to_string(status));
  size_t scrotBytes = std::filesystem::file_size(file);
  std::filesystem::remove_all(dir);

  double a = median(ours), b = median(theirs), ratio = b / a;
  std::printf("whole screen to PNG, median of %d rounds of %d; target: the companion at least %.0fx faster\n",
              kRounds, kCapturesPerRound, kTarget);
  std::printf("capture-frame reply   %8.2f ms  (PNG %zu KB)\n", a * 1e3, pngBytes / 1024);
  std::printf("scrot to a PNG file   %8.2f ms  (PNG %zu KB)\n", b * 1e3, scrotBytes / 1024);
  std::printf("ratio %.1fx%s\n", ratio, ratio < kTarget ? "  BELOW TARGET" : "");
  return ratio >= kTarget ? 0 : 1;
}
