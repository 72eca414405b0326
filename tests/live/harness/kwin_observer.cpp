#include "tests/live/harness/kwin_observer.h"

#include <thread>

namespace tarnwick::live {
namespace {

const std::string kKwinQuery = TARNWICK_LIVE_KWIN_QUERY;

const char* const kWindowsBody = R"JS(
function box(g) { return {x: g.x, y: g.y, w: g.width, h: g.height}; }
report(workspace.stackingOrder.slice().reverse().filter(w => w.normalWindow).map(w => ({
  uuid: w.internalId.toString(), pid: w.pid, caption: w.caption, frame: box(w.frameGeometry),
  buffer: box(w.bufferGeometry), active: workspace.activeWindow === w, minimized: w.minimized})));
)JS";

}  // namespace

std::optional<nlohmann::json> KwinObserver::query(const std::string& body) {
  std::optional<std::string> out =
      runTool(desktop_.appCommand({"/usr/bin/python3", kKwinQuery, body}), desktop_.env());
  if (!out) return std::nullopt;
  nlohmann::json value = nlohmann::json::parse(*out, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

nlohmann::json KwinObserver::windows() { return query(kWindowsBody).value_or(nullptr); }

nlohmann::json KwinObserver::windowOf(int64_t pid) {
  nlohmann::json all = windows();
  if (!all.is_array()) return nullptr;
  for (const auto& w : all)
    if (w.value("pid", int64_t{-1}) == pid) return w;
  return nullptr;
}

nlohmann::json KwinObserver::awaitWindowOf(int64_t pid) {
  for (auto deadline = deadlineIn(); Clock::now() < deadline;) {
    nlohmann::json w = windowOf(pid);
    if (w.is_object()) return w;
    std::this_thread::sleep_for(milliseconds(100));
  }
  return nullptr;
}

}  // namespace tarnwick::live
