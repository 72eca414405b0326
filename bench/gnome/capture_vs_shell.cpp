// A whole "capture-frame" reply on GNOME (the screen as a base64 PNG, through
// the request loop served by the screen-cast capture) against the shell's
// own screenshot written to a PNG file, interleaved in the same run: the
// median of several rounds each, their ratio (target: the companion at
// least 3 times faster) and the two PNGs' sizes. Run it in a private GNOME
// desktop with something on the screen:
//   scripts/desktop run --gnome --app gtk3-widget-factory -- build-bench/bench/bench_gnome_capture
//   scripts/desktop run --gnome48 --app gtk3-widget-factory -- build-bench/bench/bench_gnome_capture
// The capture starts its own screen cast, as the desktop does (a remote-
// desktop session, the monitor recorded with the cursor as metadata).

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/gnome/in_process_companion.h"
#include "bench/gnome/shell_screenshot.h"
#include "bench/x11/checked_requests.h"
#include "bench/x11/companion_pipe.h"
#include "companion/platform/headless/headless_desktop.h"
#include "companion/platform/gnome/pipewire/pipewire_frames.h"
#include "companion/platform/gnome/pipewire/record_monitor.h"
#include "companion/platform/gnome/pipewire/screencast_capture.h"

namespace tarnwick::bench {
namespace {

constexpr int kRounds = 11;
constexpr int kCapturesPerRound = 3;
constexpr double kTarget = 3.0;
const std::string kRequest = R"({"id":1,"method":"capture-frame"})";

void requireGnome(const char* program) {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (bus && *bus && std::getenv("WAYLAND_DISPLAY")) return;
  std::fprintf(stderr,
               "%s: needs a GNOME desktop of its own (WAYLAND_DISPLAY and DBUS_SESSION_BUS_ADDRESS); run it in a "
               "private desktop:\n  scripts/desktop run --gnome -- %s\n",
               program, program);
  std::exit(2);
}

// Seconds per shell screenshot, over one round.
double shellRound(ShellScreenshot& shell, const std::string& file) {
  auto begin = std::chrono::steady_clock::now();
  for (int i = 0; i < kCapturesPerRound; ++i) shell.take(file);
  return secondsSince(begin) / kCapturesPerRound;
}

// Seconds per "capture-frame" reply, over one round.
double companionRound(InProcessCompanion& companion) {
  auto begin = std::chrono::steady_clock::now();
  for (int i = 0; i < kCapturesPerRound; ++i) companion.call(kRequest);
  return secondsSince(begin) / kCapturesPerRound;
}

}  // namespace
}  // namespace tarnwick::bench

int main(int, char** argv) {
  using namespace tarnwick;
  using namespace tarnwick::bench;
  requireGnome(argv[0]);
  // Where the shell writes its file: under the desktop's home, which a
  // GNOME 48 shell in its own root sees at the same path (its /tmp is its
  // own).
  const char* home = std::getenv("HOME");
  std::string pattern = std::string(home && *home ? home : "/tmp") + "/tarnwick-bench-shell-XXXXXX";
  std::vector<char> dir(pattern.begin(), pattern.end());
  dir.push_back('\0');
  if (!::mkdtemp(dir.data())) fail("mkdtemp failed in " + pattern);
  const std::string file = std::string(dir.data()) + "/screen.png";

  std::string error;
  auto cast = pipewire::RecordMonitor::start(error);
  if (!cast) fail("starting the screen cast: " + error);
  auto frames = pipewire::PipewireFrames::connect(cast->nodeId(), error);
  if (!frames) fail("connecting to the screen cast: " + error);
  pipewire::ScreenCastCapture capture(frames.get(), nullptr);
  HeadlessDesktop desktop;
  Platform headless = desktop.platform();
  Platform platform{headless.ax,           headless.events,       headless.windowServer,
                    headless.workspace,    headless.pasteboard,   headless.inputSources,
                    capture,               headless.clock,        headless.process};
  ShellScreenshot shell;
  size_t pngBytes = 0;
  std::vector<double> ours, theirs;
  {
    InProcessCompanion companion(platform);
    // The first capture waits for the stream's first frame; the shell's
    // first screenshot warms its own paths. Neither counts.
    pngBytes = checkFrame(companion.call(kRequest));
    shell.take(file);
    // The two alternate round by round, so that drift in the machine's
    // load falls on both alike.
    for (int round = 0; round < kRounds; ++round) {
      ours.push_back(companionRound(companion));
      pngBytes = checkFrame(companion.call(kRequest));
      theirs.push_back(shellRound(shell, file));
    }
  }
  size_t shellBytes = std::filesystem::file_size(file);
  std::filesystem::remove_all(dir.data());

  double a = median(ours), b = median(theirs), ratio = b / a;
  std::printf("whole screen to PNG, median of %d rounds of %d; target: the companion at least %.0fx faster\n",
              kRounds, kCapturesPerRound, kTarget);
  std::printf("capture-frame reply        %8.2f ms  (PNG %zu KB)\n", a * 1e3, pngBytes / 1024);
  std::printf("shell Screenshot to file   %8.2f ms  (PNG %zu KB)\n", b * 1e3, shellBytes / 1024);
  std::printf("time ratio %.1fx%s\n", ratio, ratio < kTarget ? "  BELOW TARGET" : "");
  std::printf("PNG size ratio (companion / shell) %.2f\n", static_cast<double>(pngBytes) / shellBytes);
  return ratio >= kTarget ? 0 : 1;
}
