/*
 * Runs a scripted window as a child, sends it JSON commands and keeps the JSON reports it prints.
 * Reports are read only while waitFor() needs more of them, so reports(), widgets() and saw() show
 * what has been read so far, not all the child may have written. Both constructors go through
 * start(), which waits for the "ready" report before they return.
 */
#include "tests/live/harness/control_probe.h"

namespace tarnwick::live {
namespace {

const std::string kControlProbeScript = TARNWICK_LIVE_PROBE_APP;

// Shifts a reported rectangle by the surface's origin: x 10, y 20 with origin (100, 50) gives
// (110, 70), size unchanged. Absent numbers count as 0.
Rect reportedRect(const nlohmann::json& r, Point origin) {
  return {origin.x + r.value("x", int64_t{0}), origin.y + r.value("y", int64_t{0}), r.value("w", int64_t{0}),
          r.value("h", int64_t{0})};
}

bool matchesEvent(const nlohmann::json& report, const std::string& event, const std::string& item) {
  return report.value("event", "") == event && (item.empty() || report.value("item", "") == item);
}

}  // namespace

ControlProbe::ControlProbe(const EnvMap& env, const std::string& title, const std::string& appId) : title_(title) {
  start({"/usr/bin/python3", kControlProbeScript, title, appId}, env);
}

ControlProbe::ControlProbe(LiveDesktop& desktop, SwayObserver& sway, const std::string& title,
                           const std::string& appId)
    : title_(title), sway_(&sway) {
  start(desktop.command({"/usr/bin/python3", desktop.share(kControlProbeScript), title, appId}), desktop.env());
}

void ControlProbe::start(const std::vector<std::string>& argv, const EnvMap& env) {
  EnvMap withControls = env;
  withControls["TARNWICK_PROBE_CONTROLS"] = "1";
  process_ = std::make_unique<LiveProcess>(argv, withControls);
  waitFor([](const nlohmann::json& r) { return r.value("event", "") == "ready"; });
}

bool ControlProbe::send(const nlohmann::json& command) { return process_->write(command.dump() + "\n"); }

bool ControlProbe::reset(const std::string& text) {
  // Taken before sending, so that the report of an earlier reset cannot satisfy this wait: with 5
  // reports kept, only index 5 onwards counts.
  size_t from = reports_.size();
  return send({{"cmd", "reset"}, {"text", text}}) &&
         waitFor([](const nlohmann::json& r) { return r.value("event", "") == "reset"; }, from);
}

bool ControlProbe::waitFor(const std::function<bool(const nlohmann::json&)>& match, size_t from,
                           Clock::time_point deadline) {
  for (size_t i = from;; ++i) {
    // A loop, not a single read: readReport() also returns true for a line it skipped, which adds
    // no report.
    while (i >= reports_.size()) {
      if (!readReport(deadline)) return false;
    }
    if (match(reports_[i])) return true;
  }
}

bool ControlProbe::saw(const std::string& event, const std::string& item) const {
  for (const nlohmann::json& r : reports_)
    if (matchesEvent(r, event, item)) return true;
  return false;
}

bool ControlProbe::readReport(Clock::time_point deadline) {
  std::optional<std::string> line = process_->readLine(deadline);
  if (!line) return false;
  nlohmann::json report = nlohmann::json::parse(*line, nullptr, false);
  // A line that is no JSON object is passed over; false would make waitFor() give up.
  if (!report.is_object()) return true;
  auto widgets = report.find("widgets");
  if (widgets != report.end() && widgets->is_object()) {
    Point at = surfaceOrigin(sway_, pid(), window_);
    // The new set replaces the old one, so a widget missing from this report disappears; reports
    // without "widgets" leave the map alone.
    widgets_.clear();
    for (auto it = widgets->begin(); it != widgets->end(); ++it) widgets_[it.key()] = reportedRect(*it, at);
  }
  if (report.value("event", "") == "ready" && !sway_) window_ = report.value("window", uint32_t{0});
  reports_.push_back(std::move(report));
  return true;
}

}  // namespace tarnwick::live
