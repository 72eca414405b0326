#include "companion/queries/applications.h"

#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>

namespace tarnwick {
namespace {

constexpr double kFrontmostSettleSeconds = 0.05;

Json applicationObject(const RunningApplication& app) {
  Json object = {{"pid", app.processIdentifier},
                 {"name", app.localizedName.value_or("")},
                 {"active", app.active},
                 {"hidden", app.hidden},
                 {"terminated", app.terminated}};
  if (app.bundleIdentifier) object["bundleId"] = *app.bundleIdentifier;
  if (app.bundlePath) object["bundlePath"] = *app.bundlePath;
  return object;
}

// The bundle path's last component without its extension:
// /Applications/Mail.app gives Mail.
std::string bundleFileName(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::string name = path.substr(path.find_last_of('/') + 1);
  size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

// Milliseconds since the most recent event of any of the types; null when
// no reading is usable.
Json agoMs(Platform& platform, std::initializer_list<int> eventTypes) {
  double best = std::numeric_limits<double>::max();
  for (int type : eventTypes) {
    double seconds = platform.events.secondsSinceLastEventType(kCGEventSourceStateHIDSystemState, type);
    // Comparisons with NaN are false, so NaN and negative readings are
    // skipped here, and infinity never beats the largest finite double.
    if (seconds >= 0 && seconds < best) best = seconds;
  }
  if (best == std::numeric_limits<double>::max()) return nullptr;
  double ms = std::round(best * 1000);
  // A time too long for a 64-bit count of milliseconds is no usable time.
  if (!(ms < 9223372036854775808.0)) return nullptr;
  return static_cast<int64_t>(ms);
}

}  // namespace

Json listApplications(Platform& platform) {
  Json list = Json::array();
  for (const RunningApplication& app : platform.workspace.runningApplications()) list.push_back(applicationObject(app));
  return list;
}

std::optional<Json> frontmostApp(Platform& platform) {
  platform.clock.runLoop(kFrontmostSettleSeconds);
  std::optional<RunningApplication> app = platform.workspace.frontmostApplication();
  if (!app) return std::nullopt;
  Json object = {{"pid", app->processIdentifier}, {"name", app->localizedName.value_or("")}};
  if (app->bundleIdentifier) object["bundleId"] = *app->bundleIdentifier;
  if (!app->bundlePath) return object;
  object["fileName"] = bundleFileName(*app->bundlePath);
  std::optional<Json> info = platform.workspace.bundleInfoDictionary(*app->bundlePath);
  if (!info || !info->is_object()) return object;
  auto name = info->find("CFBundleName");
  if (name != info->end() && name->is_string()) object["bundleName"] = *name;
  return object;
}

Json inputActivity(Platform& platform) {
  Json activity = Json::object();
  activity["mouseDownAgoMs"] = agoMs(platform, {kCGEventLeftMouseDown, kCGEventRightMouseDown, kCGEventOtherMouseDown});
  activity["keyDownAgoMs"] = agoMs(platform, {kCGEventKeyDown});
  activity["scrollAgoMs"] = agoMs(platform, {kCGEventScrollWheel});
  return activity;
}

}  // namespace tarnwick
