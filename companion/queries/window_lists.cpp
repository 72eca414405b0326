#include "companion/queries/window_lists.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "common/unicode.h"
#include "companion/ax/primitives.h"

namespace tarnwick {
namespace {

constexpr uint32_t kOnScreenOptions = kCGWindowListOptionOnScreenOnly | kCGWindowListExcludeDesktopElements;
constexpr size_t kMaxCandidates = 40;
constexpr int64_t kMinCandidateSize = 40;
constexpr size_t kMaxNameLength = 120;
constexpr std::string_view kExcludedBundlePrefix = "com.tarnwick";

// The window list as a list of dictionaries; nothing when it is missing or
// anything else.
std::shared_ptr<const Json> onScreenWindows(Platform& platform) {
  std::shared_ptr<const Json> windows = platform.windowServer.windowInfo(kOnScreenOptions, kCGNullWindowID);
  if (!windows || !windows->is_array()) return nullptr;
  for (const Json& w : *windows) {
    if (!w.is_object()) return nullptr;
  }
  return windows;
}

std::optional<int64_t> integerField(const Json& dict, const char* key) {
  auto it = dict.find(key);
  if (it == dict.end() || !it->is_number_integer()) return std::nullopt;
  return exactInt64(*it);
}

std::optional<int32_t> pidField(const Json& dict) {
  std::optional<int64_t> pid = integerField(dict, kCGWindowOwnerPID);
  if (!pid || *pid < std::numeric_limits<int32_t>::min() || *pid > std::numeric_limits<int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<int32_t>(*pid);
}

std::optional<std::string> stringField(const Json& dict, const char* key) {
  auto it = dict.find(key);
  if (it == dict.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// One entry of the bounds dictionary; 0 when it or the bounds are missing.
double boundsValue(const Json& dict, const char* entry) {
  auto bounds = dict.find(kCGWindowBounds);
  if (bounds == dict.end() || !bounds->is_object()) return 0;
  auto it = bounds->find(entry);
  return it != bounds->end() && it->is_number() ? it->get<double>() : 0;
}

// Nearest integer, halves away from zero; saturates far outside any screen.
int64_t rounded(double value) {
  double r = std::round(value);
  if (r >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (r <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(r);
}

Json rawWindow(const Json& dict, int64_t windowId) {
  return {{"windowId", windowId},
          {"ownerPid", integerField(dict, kCGWindowOwnerPID).value_or(0)},
          {"ownerName", stringField(dict, kCGWindowOwnerName).value_or("")},
          {"title", stringField(dict, kCGWindowName).value_or("")},
          {"layer", integerField(dict, kCGWindowLayer).value_or(0)},
          {"bounds",
           {{"x", boundsValue(dict, "X")},
            {"y", boundsValue(dict, "Y")},
            {"w", boundsValue(dict, "Width")},
            {"h", boundsValue(dict, "Height")}}}};
}

bool hasExcludedBundle(const RunningApplication& app) {
  return lowerDefault(app.bundleIdentifier.value_or("")).starts_with(kExcludedBundlePrefix);
}

// What the candidate scan needs to know about the desktop, read once.
struct Scan {
  int32_t parentPid;
  int32_t ownPid;
  std::optional<int32_t> frontmostPid;
  bool frontWindowSeen = false;
};

// The facts of one window dictionary that the scan reads, each looked up
// once.
struct WindowFacts {
  std::optional<int64_t> number;
  std::optional<int32_t> pid;
  std::optional<int64_t> layer;
  double x = 0, y = 0, width = 0, height = 0;
};

WindowFacts factsOf(const Json& dict) {
  WindowFacts facts;
  facts.number = integerField(dict, kCGWindowNumber);
  facts.pid = pidField(dict);
  facts.layer = integerField(dict, kCGWindowLayer);
  auto bounds = dict.find(kCGWindowBounds);
  if (bounds != dict.end() && bounds->is_object()) {
    auto entry = [&](const char* name) {
      auto it = bounds->find(name);
      return it != bounds->end() && it->is_number() ? it->get<double>() : 0.0;
    };
    facts.x = entry("X");
    facts.y = entry("Y");
    facts.width = entry("Width");
    facts.height = entry("Height");
  }
  return facts;
}

// Tests 1 to 5, which need nothing but the window's own dictionary.
bool passesCheapTests(const WindowFacts& w, const Scan& scan) {
  if (!w.number || !w.pid || w.layer != 0) return false;
  if (*w.pid == scan.parentPid || *w.pid == scan.ownPid) return false;
  return rounded(w.width) >= kMinCandidateSize && rounded(w.height) >= kMinCandidateSize;
}

// Tests 6 and 7: a regular application outside our own bundle family.
std::optional<RunningApplication> owningRegularApp(Platform& platform, int32_t pid) {
  std::optional<RunningApplication> app = platform.workspace.runningApplicationWithProcessIdentifier(pid);
  if (!app || app->activationPolicy != kActivationPolicyRegular || hasExcludedBundle(*app)) return std::nullopt;
  return app;
}

Json candidate(const Json& dict, const WindowFacts& w, const RunningApplication& app, Scan& scan) {
  const int32_t pid = *w.pid;
  const bool frontmost = !scan.frontWindowSeen && scan.frontmostPid && *scan.frontmostPid == pid;
  scan.frontWindowSeen = scan.frontWindowSeen || frontmost;
  // Built as a map and moved in whole: a list may hold many.
  Json::object_t object;
  object.emplace("windowId", *w.number);
  object.emplace("pid", pid);
  object.emplace("x", rounded(w.x));
  object.emplace("y", rounded(w.y));
  object.emplace("w", rounded(w.width));
  object.emplace("h", rounded(w.height));
  object.emplace("frontmost", frontmost);
  if (app.bundleIdentifier) object.emplace("bundleId", *app.bundleIdentifier);
  std::optional<std::string> appName = app.localizedName ? app.localizedName : stringField(dict, kCGWindowOwnerName);
  if (auto clipped = dc16Clip(appName, kMaxNameLength)) object.emplace("appName", std::move(*clipped));
  if (auto clipped = dc16Clip(stringField(dict, kCGWindowName), kMaxNameLength)) object.emplace("title", std::move(*clipped));
  return Json(std::move(object));
}

}  // namespace

Json listWindows(Platform& platform) {
  Json list = Json::array();
  std::shared_ptr<const Json> windows = onScreenWindows(platform);
  if (!windows) return list;
  for (const Json& dict : *windows) {
    if (std::optional<int64_t> id = integerField(dict, kCGWindowNumber)) list.push_back(rawWindow(dict, *id));
  }
  return list;
}

Json windowsList(Platform& platform) {
  Json result = {{"windows", Json::array()}, {"truncated", false}};
  std::shared_ptr<const Json> windows = onScreenWindows(platform);
  if (!windows) return result;
  Scan scan{platform.process.parentPid(), platform.process.pid(), std::nullopt};
  if (std::optional<RunningApplication> front = platform.workspace.frontmostApplication()) {
    scan.frontmostPid = front->processIdentifier;
  }
  Json& candidates = result["windows"];
  for (const Json& dict : *windows) {
    WindowFacts facts = factsOf(dict);
    if (!passesCheapTests(facts, scan)) continue;
    std::optional<RunningApplication> app = owningRegularApp(platform, *facts.pid);
    if (!app) continue;
    if (candidates.size() == kMaxCandidates) {
      result["truncated"] = true;
      break;
    }
    candidates.push_back(candidate(dict, facts, *app, scan));
  }
  return result;
}

}  // namespace tarnwick
