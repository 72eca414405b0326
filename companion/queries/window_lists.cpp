/*
 * Turns the window server's on-screen list into two replies: a raw listing of each numbered
 * window, and a filtered list of candidate windows with their owning applications. The candidate
 * scan tests a window's own dictionary first, then looks up its owner through a per-scan cache,
 * and stops once the limit is exceeded. Candidates can be written as a JSON object or directly as
 * text, and the two writers must agree on keys and values.
 */
#include "companion/queries/window_lists.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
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
    // A single entry that is not an object discards the whole list, so callers can look up keys in
    // every entry without checking its type.
    if (!w.is_object()) return nullptr;
  }
  return windows;
}

std::optional<int64_t> integerField(const Json& dict, const char* key) {
  auto it = dict.find(key);
  // A floating-point 5.0 or a string "5" counts as missing.
  if (it == dict.end() || !it->is_number_integer()) return std::nullopt;
  return exactInt64(*it);
}

std::optional<int32_t> pidField(const Json& dict) {
  std::optional<int64_t> pid = integerField(dict, kCGWindowOwnerPID);
  // Checked before narrowing: 4294967297 would otherwise typically wrap to 1 and be taken for
  // another process.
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

// The entries of the bounds dictionary, each 0 when it or the bounds are
// missing.
struct Bounds {
  double x = 0, y = 0, width = 0, height = 0;
};

Bounds boundsOf(const Json& dict) {
  Bounds b;
  auto bounds = dict.find(kCGWindowBounds);
  if (bounds == dict.end() || !bounds->is_object()) return b;
  auto entry = [&](const char* name) {
    auto it = bounds->find(name);
    return it != bounds->end() && it->is_number() ? it->get<double>() : 0.0;
  };
  b.x = entry("X");
  b.y = entry("Y");
  b.width = entry("Width");
  b.height = entry("Height");
  return b;
}

// Nearest integer, halves away from zero; saturates far outside any screen.
int64_t rounded(double value) {
  double r = std::round(value);
  // The literal is not representable as a double and becomes 2^63, so >= catches the first value
  // that would overflow the cast. Smaller values convert directly: 39.5 gives 40 and -2.5 gives
  // -3.
  if (r >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (r <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(r);
}

// Reports bounds unrounded and the owner's pid without the 32-bit limit the candidates have;
// missing fields become 0 or an empty string.
Json rawWindow(const Json& dict, int64_t windowId) {
  const Bounds bounds = boundsOf(dict);
  return {{"windowId", windowId},
          {"ownerPid", integerField(dict, kCGWindowOwnerPID).value_or(0)},
          {"ownerName", stringField(dict, kCGWindowOwnerName).value_or("")},
          {"title", stringField(dict, kCGWindowName).value_or("")},
          {"layer", integerField(dict, kCGWindowLayer).value_or(0)},
          {"bounds", {{"x", bounds.x}, {"y", bounds.y}, {"w", bounds.width}, {"h", bounds.height}}}};
}

bool hasExcludedBundle(const RunningApplication& app) {
  // Lowercasing makes the match ignore case. An application without a bundle identifier is
  // compared as an empty string and is not excluded.
  return lowerDefault(app.bundleIdentifier.value_or("")).starts_with(kExcludedBundlePrefix);
}

// What the candidate scan needs to know about the desktop, read once.
struct Scan {
  int32_t parentPid;
  int32_t ownPid;
  std::optional<int32_t> frontmostPid;
  bool frontWindowSeen = false;
  // The owners looked up so far, regular or not: many windows have few
  // owners, and an owner does not change within one scan.
  std::map<int32_t, std::optional<RunningApplication>> owners;
};

// The facts of one window dictionary that the scan reads, each looked up
// once.
struct WindowFacts {
  std::optional<int64_t> number;
  std::optional<int32_t> pid;
  std::optional<int64_t> layer;
  Bounds bounds;
};

WindowFacts factsOf(const Json& dict) {
  return {integerField(dict, kCGWindowNumber), pidField(dict), integerField(dict, kCGWindowLayer), boundsOf(dict)};
}

// Tests 1 to 5, which need nothing but the window's own dictionary.
bool passesCheapTests(const WindowFacts& w, const Scan& scan) {
  // A missing layer compares unequal to 0 and fails here too. candidate() dereferences number and
  // pid without checking, so this test must come before it.
  if (!w.number || !w.pid || w.layer != 0) return false;
  if (*w.pid == scan.parentPid || *w.pid == scan.ownPid) return false;
  // Sizes are compared after rounding, as they are reported: a width of 39.5 passes and 39.4
  // fails.
  return rounded(w.bounds.width) >= kMinCandidateSize && rounded(w.bounds.height) >= kMinCandidateSize;
}

// Tests 6 and 7: a regular application outside our own bundle family.
const std::optional<RunningApplication>& owningRegularApp(Platform& platform, int32_t pid, Scan& scan) {
  // Inserts an empty entry first, and only a qualifying application fills it. Unknown and rejected
  // owners are thus remembered as well: 30 windows of one such pid cost a single lookup.
  auto [known, added] = scan.owners.try_emplace(pid);
  if (!added) return known->second;
  std::optional<RunningApplication> app = platform.workspace.runningApplicationWithProcessIdentifier(pid);
  if (app && app->activationPolicy == kActivationPolicyRegular && !hasExcludedBundle(*app)) known->second = std::move(app);
  // The reference points into scan.owners; std::map keeps it valid when later owners are inserted.
  return known->second;
}

WindowCandidate candidate(const Json& dict, const WindowFacts& w, const RunningApplication& app, Scan& scan) {
  WindowCandidate c;
  c.windowId = *w.number;
  c.pid = *w.pid;
  c.x = rounded(w.bounds.x);
  c.y = rounded(w.bounds.y);
  c.w = rounded(w.bounds.width);
  c.h = rounded(w.bounds.height);
  // Marks only the first candidate of the frontmost process. Windows rejected earlier do not use
  // up the mark: if that process has a 20 by 20 window ahead of its main one, the main window gets
  // it.
  c.frontmost = !scan.frontWindowSeen && scan.frontmostPid && *scan.frontmostPid == c.pid;
  scan.frontWindowSeen = scan.frontWindowSeen || c.frontmost;
  c.bundleId = app.bundleIdentifier;
  // The window's own owner name is only a fallback for an application without a name.
  c.appName = dc16Clip(app.localizedName ? app.localizedName : stringField(dict, kCGWindowOwnerName), kMaxNameLength);
  c.title = dc16Clip(stringField(dict, kCGWindowName), kMaxNameLength);
  return c;
}

Json candidateObject(const WindowCandidate& c) {
  Json::object_t object;
  object.emplace("windowId", c.windowId);
  object.emplace("pid", c.pid);
  object.emplace("x", c.x);
  object.emplace("y", c.y);
  object.emplace("w", c.w);
  object.emplace("h", c.h);
  object.emplace("frontmost", c.frontmost);
  if (c.bundleId) object.emplace("bundleId", *c.bundleId);
  if (c.appName) object.emplace("appName", *c.appName);
  if (c.title) object.emplace("title", *c.title);
  return Json(std::move(object));
}

void appendInteger(std::string& out, int64_t value) {
  // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
  // room and its error code needs no check.
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// One candidate object, its keys in the order a JSON object is written in
// (sorted).
bool appendCandidate(std::string& out, const WindowCandidate& c) {
  out += '{';
  // The optional keys ahead of "frontmost" bring a trailing comma, since that key always follows;
  // the title, which comes after "pid", brings a leading one.
  if (c.appName) {
    out += "\"appName\":";
    if (!appendJsonString(out, *c.appName)) return false;
    out += ',';
  }
  if (c.bundleId) {
    out += "\"bundleId\":";
    if (!appendJsonString(out, *c.bundleId)) return false;
    out += ',';
  }
  out += c.frontmost ? "\"frontmost\":true,\"h\":" : "\"frontmost\":false,\"h\":";
  appendInteger(out, c.h);
  out += ",\"pid\":";
  appendInteger(out, c.pid);
  if (c.title) {
    out += ",\"title\":";
    if (!appendJsonString(out, *c.title)) return false;
  }
  out += ",\"w\":";
  appendInteger(out, c.w);
  out += ",\"windowId\":";
  appendInteger(out, c.windowId);
  out += ",\"x\":";
  appendInteger(out, c.x);
  out += ",\"y\":";
  appendInteger(out, c.y);
  out += '}';
  return true;
}

}  // namespace

Json listWindows(Platform& platform) {
  Json list = Json::array();
  std::shared_ptr<const Json> windows = onScreenWindows(platform);
  if (!windows) return list;
  for (const Json& dict : *windows) {
    // A window without an integer number is left out, as nothing could refer to it.
    if (std::optional<int64_t> id = integerField(dict, kCGWindowNumber)) list.push_back(rawWindow(dict, *id));
  }
  return list;
}

WindowCandidates windowsList(Platform& platform) {
  WindowCandidates result;
  std::shared_ptr<const Json> windows = onScreenWindows(platform);
  if (!windows) return result;
  Scan scan{platform.process.parentPid(), platform.process.pid(), std::nullopt, false, {}};
  // Asked once for the whole scan; with no frontmost application, no candidate is marked.
  if (std::optional<RunningApplication> front = platform.workspace.frontmostApplication()) {
    scan.frontmostPid = front->processIdentifier;
  }
  for (const Json& dict : *windows) {
    WindowFacts facts = factsOf(dict);
    // Comes before the owner lookup, so windows that fail on their own facts cost no workspace
    // query.
    if (!passesCheapTests(facts, scan)) continue;
    const std::optional<RunningApplication>& app = owningRegularApp(platform, *facts.pid, scan);
    if (!app) continue;
    // Tested only once another window has passed every test, so truncated means that a 41st
    // candidate exists; exactly 40 leave it false.
    if (result.windows.size() == kMaxCandidates) {
      result.truncated = true;
      break;
    }
    result.windows.push_back(candidate(dict, facts, *app, scan));
  }
  return result;
}

Json windowsListObject(const WindowCandidates& candidates) {
  Json list = Json::array();
  for (const WindowCandidate& c : candidates.windows) list.push_back(candidateObject(c));
  return {{"windows", std::move(list)}, {"truncated", candidates.truncated}};
}

std::optional<std::string> windowsListText(const WindowCandidates& candidates) {
  std::string out = candidates.truncated ? "{\"truncated\":true,\"windows\":[" : "{\"truncated\":false,\"windows\":[";
  for (const WindowCandidate& c : candidates.windows) {
    // Comparing addresses finds the first element, which takes no comma. front() is evaluated only
    // inside the loop, so an empty list never reaches it.
    if (&c != &candidates.windows.front()) out += ',';
    // One string that cannot be written gives up the whole text, not just its window.
    if (!appendCandidate(out, c)) return std::nullopt;
  }
  out += "]}";
  return out;
}

}  // namespace tarnwick
