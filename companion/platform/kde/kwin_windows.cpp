#include "companion/platform/kde/kwin_windows.h"

#include <cmath>
#include <thread>

#include "companion/platform/linux/desktop_files.h"
#include "companion/platform/linux/window_layers.h"

namespace tarnwick::kde {
namespace {

// How long a move or resize is read back before it counts as refused.
constexpr std::chrono::milliseconds kSettleBound{2000};
constexpr std::chrono::milliseconds kSettleStep{20};

Rect rectOf(const Json& r) {
  return Rect{{r.value("x", 0.0), r.value("y", 0.0)}, {r.value("w", 0.0), r.value("h", 0.0)}};
}

std::string jsNumber(double value) { return std::to_string(std::lround(value)); }

bool near(double a, double b) { return std::fabs(a - b) < 1; }

}  // namespace

const char* const kListWindowsScript = R"JS(
function box(g) { return {x: g.x, y: g.y, w: g.width, h: g.height}; }
report(workspace.stackingOrder.slice().reverse().filter(w => !w.deleted && (w.normalWindow || w.dialog)).map(w => ({
  uuid: w.internalId.toString(), pid: w.pid, caption: w.caption, resourceClass: w.resourceClass,
  desktopFile: w.desktopFileName, frame: box(w.frameGeometry), buffer: box(w.bufferGeometry),
  active: workspace.activeWindow === w, minimized: w.minimized, normal: w.normalWindow})));
)JS";

std::optional<std::vector<KwinWindow>> KwinSnapshot::parse(const std::string& report) {
  Json list = Json::parse(report, nullptr, false);
  if (!list.is_array()) return std::nullopt;
  std::vector<KwinWindow> windows;
  for (const Json& w : list) {
    if (!w.is_object() || !w.contains("uuid") || !w["uuid"].is_string()) continue;
    KwinWindow window;
    window.uuid = w["uuid"];
    auto [it, fresh] = ids_.try_emplace(window.uuid, nextId_);
    if (fresh) ++nextId_;
    window.id = it->second;
    window.pid = w.value("pid", 0);
    window.caption = w.value("caption", "");
    window.resourceClass = w.value("resourceClass", "");
    window.desktopFile = w.value("desktopFile", "");
    window.frame = rectOf(w.value("frame", Json::object()));
    window.buffer = rectOf(w.value("buffer", Json::object()));
    window.active = w.value("active", false);
    window.minimized = w.value("minimized", false);
    window.normal = w.value("normal", true);
    windows.push_back(std::move(window));
  }
  return windows;
}

const std::optional<std::vector<KwinWindow>>& KwinSnapshot::windows() {
  if (!read_) {
    std::optional<std::string> report = scripts_ ? scripts_->run(kListWindowsScript) : std::nullopt;
    windows_ = report ? parse(*report) : std::nullopt;
    read_ = true;
    ++generation_;
  }
  return windows_;
}

std::string KwinSnapshot::uuidOf(uint32_t id) const {
  for (const auto& [uuid, known] : ids_) {
    if (known == id) return uuid;
  }
  return "";
}

Json KwinWindowServer::build(const std::vector<KwinWindow>& windows, uint32_t options, uint32_t relativeToWindow) const {
  Json list = Json::array();
  for (const KwinWindow& w : windows) {
    if ((options & kCGWindowListOptionIncludingWindow) && w.id != relativeToWindow) continue;
    if (!(options & kCGWindowListOptionIncludingWindow) && (options & kCGWindowListOptionOnScreenOnly) && w.minimized)
      continue;
    std::optional<int32_t> pid;
    if (w.pid > 0) pid = w.pid;
    list.push_back(windowDictionary({w.id, pid, w.resourceClass, &w.caption, 0, w.frame}));
  }
  return list;
}

std::optional<Json> KwinWindowServer::copyWindowInfo(uint32_t options, uint32_t relativeToWindow) {
  const auto& windows = snapshot_.windows();
  if (!windows) return std::nullopt;
  return build(*windows, options, relativeToWindow);
}

std::shared_ptr<const Json> KwinWindowServer::windowInfo(uint32_t options, uint32_t relativeToWindow) {
  const auto& windows = snapshot_.windows();
  if (!windows) return nullptr;
  return kept_.listFor(snapshot_.generation(), options, relativeToWindow,
                       [&] { return build(*windows, options, relativeToWindow); });
}

const std::vector<RunningApplication>& KwinWorkspace::applications() {
  return applicationsFor(snapshot_.generation(), [&] {
    const auto& windows = snapshot_.windows();
    std::vector<WindowOwner> owners;
    std::optional<int32_t> activePid;
    if (windows) {
      // Oldest first: applications come in the order of their first window.
      for (auto w = windows->rbegin(); w != windows->rend(); ++w) {
        if (w->pid <= 0) continue;
        std::vector<std::string> entries;
        if (!w->desktopFile.empty()) entries.push_back(w->desktopFile + ".desktop");
        if (!w->resourceClass.empty()) entries.push_back(w->resourceClass + ".desktop");
        owners.push_back({w->pid, w->resourceClass, entries, "", w->minimized, w->normal});
        if (w->active) activePid = w->pid;
      }
    }
    return applicationsOf(owners, activePid, linux::desktopEntryFolders());
  });
}

void KwinWorkspace::requestDone() {
  snapshot_.forget();
  forgetApplications();
}

bool KwinWorkspace::activate(int32_t pid, unsigned) {
  const auto& windows = snapshot_.windows();
  if (!windows) return false;
  for (const KwinWindow& w : *windows) {
    if (w.pid == pid) return activateWindow(w.id);
  }
  return false;
}

bool KwinWorkspace::activateWindow(uint32_t id) {
  std::string uuid = snapshot_.uuidOf(id);
  if (uuid.empty() || !snapshot_.scripts()) return false;
  std::optional<std::string> report = snapshot_.scripts()->run(
      "const w = workspace.windowList().find(w => w.internalId.toString() == " + Json(uuid).dump() +
      ");\nif (w) { w.minimized = false; workspace.activeWindow = w; }\n"
      "report(!!w && workspace.activeWindow === w);");
  snapshot_.forget();
  return report == "true";
}

std::vector<atspi::DesktopWindow> KwinAxWindows::frontFirst() {
  std::vector<atspi::DesktopWindow> shown;
  const auto& windows = snapshot_.windows();
  if (!windows) return shown;
  for (const KwinWindow& w : *windows) {
    if (w.minimized || w.pid <= 0) continue;
    // The buffer's rectangle is where GTK's own coordinates start.
    shown.push_back({w.id, w.pid, w.frame, w.caption, w.buffer, false});
  }
  return shown;
}

bool KwinAxWindows::moveResize(uint32_t id, std::optional<Point> origin, std::optional<Size> size) {
  std::string uuid = snapshot_.uuidOf(id);
  if (uuid.empty() || !snapshot_.scripts()) return false;
  const auto& before = snapshot_.windows();
  std::optional<Rect> frame;
  if (before) {
    for (const KwinWindow& w : *before) {
      if (w.id == id) frame = w.frame;
    }
  }
  if (!frame) return false;
  Rect want = *frame;
  if (origin) want.origin = *origin;
  if (size) want.size = *size;
  std::string find = "workspace.windowList().find(w => w.internalId.toString() == " + Json(uuid).dump() + ")";
  std::optional<std::string> report = snapshot_.scripts()->run(
      "const w = " + find + ";\nif (w) w.frameGeometry = {x: " + jsNumber(want.origin.x) + ", y: " +
      jsNumber(want.origin.y) + ", width: " + jsNumber(want.size.width) + ", height: " + jsNumber(want.size.height) +
      "};\nreport(!!w);");
  if (report != "true") return false;
  // Read back: the frame may change after the script has run.
  auto deadline = std::chrono::steady_clock::now() + kSettleBound;
  while (true) {
    snapshot_.forget();
    const auto& after = snapshot_.windows();
    if (!after) return false;
    for (const KwinWindow& w : *after) {
      if (w.id != id) continue;
      bool placed = !origin || (near(w.frame.origin.x, want.origin.x) && near(w.frame.origin.y, want.origin.y));
      bool sized = !size || (near(w.frame.size.width, want.size.width) && near(w.frame.size.height, want.size.height));
      if (placed && sized) return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return true;  // KWin took it; the client may refuse a size
    std::this_thread::sleep_for(kSettleStep);
  }
}

}  // namespace tarnwick::kde
