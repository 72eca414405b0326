// The built companion's resident memory on GNOME while it captures through
// the screen cast, beside the speed of that capture: its resident memory
// (RSS) and proportional share (PSS), with the shared-memory files it maps,
// at start, after ten "capture-frame" requests and after a quiet period
// that follows the timed rounds;
// then "capture-frame" against the shell's own screenshot written to a PNG
// file, interleaved in the same run (median of several rounds each, their
// ratio), and the first capture after the quiet. Targets: at most 48 MB
// resident after ten captures of a 1920x1080 screen, and capture-frame at
// least 3 times faster than the shell. Run it in a private GNOME desktop
// with an application on the screen:
//   scripts/desktop run --gnome --app gtk3-widget-factory -- build-bench/bench/bench_gnome_cast_memory
// Options: --quiet SECONDS (the quiet period, 10 by default; 60 for the
// minute the target speaks of), --companion PATH (another build of the
// companion, to compare).

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/gnome/process_memory.h"
#include "bench/gnome/shell_screenshot.h"
#include "bench/x11/checked_requests.h"
#include "bench/x11/companion_pipe.h"

namespace tarnwick::bench {
namespace {

constexpr int kCaptures = 10;
constexpr int kRounds = 11;
constexpr int kCapturesPerRound = 3;
constexpr double kTimeTarget = 3.0;
constexpr double kResidentTargetMb = 48;
const std::string kCapture = R"({"id":1,"method":"capture-frame"})";

struct Options {
  int quietSeconds = 10;
  std::string companion = TARNWICK_COMPANION_PATH;
};

Options optionsOf(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quiet") == 0 && i + 1 < argc) {
      options.quietSeconds = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--companion") == 0 && i + 1 < argc) {
      options.companion = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--quiet SECONDS] [--companion PATH]\n", argv[0]);
      std::exit(2);
    }
  }
  return options;
}

void requireGnome(const char* program) {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (bus && *bus && std::getenv("WAYLAND_DISPLAY")) return;
  std::fprintf(stderr,
               "%s: needs a GNOME desktop of its own (WAYLAND_DISPLAY and DBUS_SESSION_BUS_ADDRESS); run it in a "
               "private desktop:\n  scripts/desktop run --gnome --app gtk3-widget-factory -- %s\n",
               program, program);
  std::exit(2);
}

double capture(CompanionPipe& companion) {
  auto begin = std::chrono::steady_clock::now();
  std::string reply = companion.call(kCapture);
  double seconds = secondsSince(begin);
  checkFrame(reply);
  return seconds;
}

void report(const char* when, const ProcessMemory& memory) {
  std::printf("%s\n%s", when, describe(memory, "  ").c_str());
}

}  // namespace
}  // namespace tarnwick::bench

int main(int argc, char** argv) {
  using namespace tarnwick::bench;
  Options options = optionsOf(argc, argv);
  requireGnome(argv[0]);
  char dir[] = "/tmp/tarnwick-bench-shell-XXXXXX";
  if (!::mkdtemp(dir)) fail("mkdtemp failed");
  const std::string file = std::string(dir) + "/screen.png";

  ShellScreenshot shell;
  CompanionPipe companion(options.companion.c_str());
  // A request that touches no capture, so that the companion is up.
  companion.call(R"({"id":1,"method":"get-permissions"})");
  report("at start", processMemory(companion.pid()));

  double first = capture(companion);  // connects to the cast
  for (int i = 1; i < kCaptures; ++i) capture(companion);
  // Just after the reply the request's own buffers may still be there; a
  // moment later they are gone. The target holds for the former.
  ProcessMemory afterCaptures = processMemory(companion.pid());
  report(("just after " + std::to_string(kCaptures) + " captures (the first took " +
          std::to_string(static_cast<int>(first * 1e3)) + " ms)")
             .c_str(),
         afterCaptures);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  report("a second later", processMemory(companion.pid()));

  // The two alternate round by round, so that drift in the machine's load
  // falls on both alike; the shell's first screenshot warms its own paths.
  shell.take(file);
  std::vector<double> ours, theirs;
  for (int round = 0; round < kRounds; ++round) {
    double sum = 0;
    for (int i = 0; i < kCapturesPerRound; ++i) sum += capture(companion);
    ours.push_back(sum / kCapturesPerRound);
    auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < kCapturesPerRound; ++i) shell.take(file);
    theirs.push_back(secondsSince(begin) / kCapturesPerRound);
  }
  size_t shellBytes = std::filesystem::file_size(file);
  std::filesystem::remove_all(dir);

  std::this_thread::sleep_for(std::chrono::seconds(options.quietSeconds));
  report(("after " + std::to_string(options.quietSeconds) + " s of quiet").c_str(), processMemory(companion.pid()));
  double afterQuiet = capture(companion);
  report("after one more capture", processMemory(companion.pid()));
  if (int status = companion.finish(); status != 0) fail("the companion exited with status " + std::to_string(status));

  double a = median(ours), b = median(theirs), ratio = b / a;
  double residentMb = afterCaptures.total.rss / 1024.0;
  std::printf("\nresident after %d captures %.1f MB (target at most %.0f MB)%s\n", kCaptures, residentMb,
              kResidentTargetMb, residentMb > kResidentTargetMb ? "  ABOVE TARGET" : "");
  std::printf("whole screen to PNG, median of %d rounds of %d; target: the companion at least %.0fx faster\n", kRounds,
              kCapturesPerRound, kTimeTarget);
  std::printf("capture-frame reply        %8.2f ms\n", a * 1e3);
  std::printf("shell Screenshot to file   %8.2f ms  (PNG %zu KB)\n", b * 1e3, shellBytes / 1024);
  std::printf("time ratio %.1fx%s\n", ratio, ratio < kTimeTarget ? "  BELOW TARGET" : "");
  std::printf("first capture after the quiet %8.2f ms (%.1fx the median)\n", afterQuiet * 1e3, afterQuiet / a);
  return ratio >= kTimeTarget && residentMb <= kResidentTargetMb ? 0 : 1;
}
