// The snapshot walk on a simulated 20000-element window: platform calls per
// examined element (a count, the same from run to run), and the time per
// element relative to a plain depth-first walk of the same window that reads
// only roles and children, measured in the same run. The machines are shared
// and noisy, so only the ratio of times means anything.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "companion/ax/primitives.h"
#include "companion/ax/tree.h"
#include "companion/platform/sim/sim_desktop.h"

namespace tarnwick {
namespace {

constexpr int kGroups = 200;
constexpr int kLeavesPerGroup = 99;  // 200 groups + 19800 leaves = 20000 elements
constexpr int kRounds = 7;

Json frame(double x, double y) { return {{"point", {x, y}}}; }

// One leaf of a realistic mix: buttons, labels, fields, checkboxes, images.
Json leaf(int i) {
  Json size = {{"size", {60, 20}}};
  switch (i % 5) {
    case 0:
      return {{"actions", {"AXPress"}},
              {"attributes", {{"AXRole", "AXButton"}, {"AXTitle", "Button " + std::to_string(i)},
                              {"AXPosition", frame(i, 0)}, {"AXSize", size}}}};
    case 1:
      return {{"attributes", {{"AXRole", "AXStaticText"}, {"AXValue", "Label " + std::to_string(i)}}}};
    case 2:
      return {{"settable", {"AXValue"}},
              {"attributes", {{"AXRole", "AXTextField"}, {"AXDescription", "Field"}, {"AXValue", "text"},
                              {"AXPosition", frame(i, 30)}, {"AXSize", size}}}};
    case 3:
      return {{"actions", {"AXPress"}},
              {"attributes", {{"AXRole", "AXCheckBox"}, {"AXTitle", "Option"}, {"AXValue", 1},
                              {"AXPosition", frame(i, 60)}, {"AXSize", size}}}};
    default:
      return {{"attributes", {{"AXRole", "AXImage"}, {"AXDescription", "icon"}}}};
  }
}

Json scene() {
  Json groups = Json::array();
  for (int g = 0; g < kGroups; ++g) {
    Json leaves = Json::array();
    for (int i = 0; i < kLeavesPerGroup; ++i) leaves.push_back(leaf(g * kLeavesPerGroup + i));
    groups.push_back({{"attributes", {{"AXRole", "AXGroup"}}}, {"children", leaves}});
  }
  Json window = {{"id", "win"}, {"attributes", {{"AXRole", "AXWindow"}, {"AXTitle", "Big"}}}, {"children", groups}};
  return {{"frontmost", 812},
          {"applications", {{{"pid", 812}, {"name", "Big"},
                             {"element", {{"attributes", {{"AXFocusedWindow", {{"ref", "win"}}}}},
                                          {"windows", {window}}}}}}}};
}

// The baseline: depth-first over the same window, reading only the role
// (and the children, without which there is no walk).
size_t plainWalk(Platform& platform) {
  Accessibility& ax = platform.ax;
  Element app = ax.createApplication(812);
  ax.setMessagingTimeout(app, 0.4f);
  std::vector<Element> stack;
  for (Element& child : axChildren(ax, axFrontWindow(ax, app))) stack.push_back(std::move(child));
  size_t seen = 0;
  while (!stack.empty()) {
    Element e = std::move(stack.back());
    stack.pop_back();
    ++seen;
    if (!axString(ax, e, "AXRole")) continue;
    for (Element& child : axChildren(ax, e)) stack.push_back(std::move(child));
  }
  return seen;
}

double seconds(auto&& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

uint64_t totalCalls(const sim::SimDesktop& desktop) {
  uint64_t n = 0;
  for (const auto& [name, count] : desktop.calls()) n += count;
  return n;
}

int run() {
  buildAxRoleSets();
  std::string error;
  auto desktop = sim::SimDesktop::load(scene(), ".", error);
  if (!desktop) {
    std::fprintf(stderr, "scene: %s\n", error.c_str());
    return 2;
  }
  Platform platform = desktop->platform();
  const Json params = {{"maxVisited", 20000}, {"timeBudgetMs", 5000}};
  const double elements = kGroups * (kLeavesPerGroup + 1);

  desktop->resetCalls();
  Json snapshot = axTree(platform, &params);
  uint64_t treeCalls = totalCalls(*desktop);
  desktop->resetCalls();
  size_t seen = plainWalk(platform);
  uint64_t plainCalls = totalCalls(*desktop);
  if (snapshot["status"] != "ok" || seen != elements) {
    std::fprintf(stderr, "unexpected walk: %s, %zu elements\n", snapshot["status"].dump().c_str(), seen);
    return 2;
  }

  std::vector<double> treeTimes, plainTimes;
  for (int round = 0; round < kRounds; ++round) {
    treeTimes.push_back(seconds([&] { axTree(platform, &params); }));
    plainTimes.push_back(seconds([&] { plainWalk(platform); }));
  }
  std::sort(treeTimes.begin(), treeTimes.end());
  std::sort(plainTimes.begin(), plainTimes.end());
  double tree = treeTimes[kRounds / 2] / elements;
  double plain = plainTimes[kRounds / 2] / elements;

  std::printf("elements examined:            %.0f (%zu reported, truncated %s)\n", elements,
              snapshot["elements"].size(), snapshot["truncated"].dump().c_str());
  std::printf("platform calls per element:   ax-tree %.3f, plain walk %.3f\n", treeCalls / elements,
              plainCalls / elements);
  std::printf("time per element, ax-tree / plain walk (median of %d): %.2f\n", kRounds, tree / plain);
  return 0;
}

}  // namespace
}  // namespace tarnwick

int main() { return tarnwick::run(); }
