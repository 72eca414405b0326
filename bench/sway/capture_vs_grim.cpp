// A whole "capture-frame" reply on sway (the output as a base64 PNG, through
// the built companion) against grim writing the same screen to a PNG file,
// interleaved in the same run: the median of several rounds each, their
// ratio (target: the companion at least 3 times faster) and the two PNGs'
// sizes. Run it in a private sway desktop with something on the screen:
//   scripts/desktop run --sway --app gtk3-widget-factory -- build-bench/bench/bench_sway_capture

#include <signal.h>
#include <stdlib.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/sway/run_tool.h"
#include "bench/x11/checked_requests.h"
#include "bench/x11/companion_pipe.h"
#include "common/json.h"

namespace tarnwick::bench {
namespace {

constexpr int kRounds = 11;
constexpr int kCapturesPerRound = 3;
constexpr double kTarget = 3.0;
const std::string kRequest = R"({"id":1,"method":"capture-frame"})";

// Runs grim once, writing the whole output to `file`; fails the run unless
// it exits 0 and leaves a PNG.
void runGrim(const std::string& file) {
  std::filesystem::remove(file);
  if (!runTool({"grim", file})) fail("grim did not exit with status 0");
  std::error_code error;
  if (std::filesystem::file_size(file, error) < 1000 || error) fail("grim wrote no image to " + file);
}

// Seconds per grim run, over one round.
double grimRound(const std::string& file) {
  auto begin = std::chrono::steady_clock::now();
  for (int i = 0; i < kCapturesPerRound; ++i) runGrim(file);
  return secondsSince(begin) / kCapturesPerRound;
}

}  // namespace
}  // namespace tarnwick::bench

int main(int, char** argv) {
  using namespace tarnwick::bench;
  requireDisplay(argv[0], "WAYLAND_DISPLAY");
  ::signal(SIGPIPE, SIG_IGN);
  char dir[] = "/tmp/tarnwick-bench-grim-XXXXXX";
  if (!::mkdtemp(dir)) fail(std::string("mkdtemp: ") + std::strerror(errno));
  const std::string file = std::string(dir) + "/screen.png";

  CompanionPipe companion(TARNWICK_COMPANION_PATH);
  // The first capture sets up what later ones keep (the screencopy manager,
  // the buffers); grim's first run warms the file cache. Neither counts.
  size_t pngBytes = checkFrame(companion.call(tarnwick::bench::kRequest));
  runGrim(file);
  std::vector<double> ours, theirs;
  // The two alternate round by round, so that drift in the machine's load
  // falls on both alike.
  for (int round = 0; round < kRounds; ++round) {
    ours.push_back(timeRepeated(companion, tarnwick::bench::kRequest, kCapturesPerRound));
    pngBytes = checkFrame(companion.call(tarnwick::bench::kRequest));
    theirs.push_back(grimRound(file));
  }
  if (int status = companion.finish(); status != 0) fail("the companion exited with status " + std::to_string(status));
  size_t grimBytes = std::filesystem::file_size(file);
  std::filesystem::remove_all(dir);

  double a = median(ours), b = median(theirs), ratio = b / a;
  std::printf("whole output to PNG, median of %d rounds of %d; target: the companion at least %.0fx faster\n", kRounds,
              kCapturesPerRound, kTarget);
  std::printf("capture-frame reply   %8.2f ms  (PNG %zu KB)\n", a * 1e3, pngBytes / 1024);
  std::printf("grim to a PNG file    %8.2f ms  (PNG %zu KB)\n", b * 1e3, grimBytes / 1024);
  std::printf("time ratio %.1fx%s\n", ratio, ratio < kTarget ? "  BELOW TARGET" : "");
  std::printf("PNG size ratio (companion / grim) %.2f\n", static_cast<double>(pngBytes) / grimBytes);
  return ratio >= kTarget ? 0 : 1;
}
