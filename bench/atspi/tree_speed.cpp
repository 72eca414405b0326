// "ax-tree" of the widget factory's front window on the live desktop: time
// per element against a walk of the same tree through the Python AT-SPI
// binding (bench/atspi/python_walk.py) in the same run, and the D-Bus calls
// per reported element (a count, the same from run to run).
//
// Runs in a private desktop with the widget factory:
//   scripts/desktop run --app gtk3-widget-factory -- build-bench/bench/bench_atspi_tree
//
// The handler's walk is called in this process, with a clock whose settle
// pause does not sleep: what is timed is the walk, not the fixed pause the
// handler makes before it (50 ms), which is reported separately.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "common/json.h"
#include "companion/ax/tree.h"
#include "companion/platform/atspi/atspi_accessibility.h"
#include "companion/platform/system_clock.h"
#include "companion/platform/x11/x11_desktop.h"

namespace tarnwick {
namespace {

constexpr int kRounds = 7;
constexpr int kPythonWalksPerRound = 3;

// The system clock without the settle pauses.
class NoPauseClock : public SystemClock {
 public:
  void runLoop(double) override {}
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::optional<int32_t> widgetFactory(Platform& platform) {
  for (const RunningApplication& app : platform.workspace.runningApplications()) {
    if (app.bundleIdentifier && app.bundleIdentifier->find("WidgetFactory") != std::string::npos) {
      return app.processIdentifier;
    }
  }
  return std::nullopt;
}

// The Python walk's element count and its fastest of a few walks.
std::optional<std::pair<int, double>> pythonWalk(int32_t pid) {
  std::string command = "/usr/bin/python3 " TARNWICK_BENCH_SOURCE_DIR "/atspi/python_walk.py " +
                        std::to_string(pid) + " " + std::to_string(kPythonWalksPerRound);
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string output;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  if (pclose(pipe) != 0) return std::nullopt;
  Json result = Json::parse(output, nullptr, false);
  if (!result.is_object() || !result.contains("seconds")) return std::nullopt;
  std::vector<double> seconds = result["seconds"].get<std::vector<double>>();
  return std::pair{result["elements"].get<int>(), *std::min_element(seconds.begin(), seconds.end())};
}

int run() {
  std::unique_ptr<x11::X11Desktop> desktop = x11::X11Desktop::open();
  if (!desktop) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  Platform live = desktop->platform();
  NoPauseClock clock;
  Platform platform{live.ax, live.events, live.windowServer, live.workspace, live.pasteboard,
                    live.inputSources, live.capture, clock, live.process};
  auto* ax = dynamic_cast<atspi::AtspiAccessibility*>(&platform.ax);
  std::optional<int32_t> pid = widgetFactory(platform);
  if (!ax || !pid || !platform.ax.isProcessTrusted(true)) {
    std::fprintf(stderr, "no widget factory, or accessibility is off\n");
    return 1;
  }
  platform.workspace.activate(*pid, 0);
  // Until the window manager and the toolkit agree that it is in front.
  Json tree = Json::object();
  for (int i = 0; i < 100 && tree.value("status", "") != "ok"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    tree = axTree(platform, nullptr);
    platform.workspace.requestDone();
    platform.ax.requestDone();
  }
  if (tree.value("status", "") != "ok") {
    std::fprintf(stderr, "the widget factory never came to the front: %s\n", tree.dump().c_str());
    return 1;
  }

  std::vector<double> companionPerElement, pythonPerElement, callsPerReported;
  int elements = 0;
  size_t reported = 0;
  for (int round = 0; round < kRounds; ++round) {
    std::optional<std::pair<int, double>> python = pythonWalk(*pid);
    if (!python) {
      std::fprintf(stderr, "the Python walk failed\n");
      return 1;
    }
    elements = python->first;
    pythonPerElement.push_back(python->second / elements);

    std::vector<double> times;
    for (int i = 0; i < kPythonWalksPerRound; ++i) {
      uint64_t calls = ax->callsSent();
      auto start = std::chrono::steady_clock::now();
      Json result = axTree(platform, nullptr);
      double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      platform.workspace.requestDone();
      platform.ax.requestDone();
      reported = result["elements"].size();
      times.push_back(seconds);
      callsPerReported.push_back(static_cast<double>(ax->callsSent() - calls) / static_cast<double>(reported));
    }
    companionPerElement.push_back(*std::min_element(times.begin(), times.end()) / elements);
  }
  double companion = median(companionPerElement), python = median(pythonPerElement);
  std::printf("elements in the tree: %d, reported by ax-tree: %zu\n", elements, reported);
  std::printf("ax-tree walk: %.3f ms per element (plus the handler's fixed 50 ms pause: %.3f)\n", companion * 1e3,
              (companion * elements + 0.05) / elements * 1e3);
  std::printf("Python walk:  %.3f ms per element\n", python * 1e3);
  std::printf("ratio (Python / ax-tree): %.2f (with the pause: %.2f)\n", python / companion,
              python / ((companion * elements + 0.05) / elements));
  std::printf("D-Bus calls per reported element: %.2f (min %.2f, max %.2f)\n", median(callsPerReported),
              *std::min_element(callsPerReported.begin(), callsPerReported.end()),
              *std::max_element(callsPerReported.begin(), callsPerReported.end()));
  return 0;
}

}  // namespace
}  // namespace tarnwick

int main() { return tarnwick::run(); }
