#pragma once
// What the KDE tests share: the probe application started in the KWin
// desktop, whose JSON reports (one line each on its standard output) they
// read as they come, and its widgets placed on the screen by KWin's own
// buffer geometry.

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/live/harness/live_test.h"
#include "tests/live/harness/rect.h"

namespace tarnwick::live {

inline bool isKdeEvent(const Json& r, const char* event) { return r.value("event", "") == event; }

// The probe window in the KDE desktop and what it reported.
struct KdeProbe {
  KdeApp app;
  std::vector<Json> reports;

  ~KdeProbe() {
    if (app.process) app.process->end();
  }
  pid_t pid() const { return app.process->pid(); }
  bool send(const Json& command) { return app.process->write(command.dump() + "\n"); }
  // Reads reports until one from `from` on matches; false when none does in time.
  template <typename Match>
  bool waitFor(Match match, size_t from, Clock::time_point deadline = deadlineIn()) {
    for (size_t i = from;; ++i) {
      while (i >= reports.size()) {
        std::optional<std::string> line = app.process->readLine(deadline);
        if (!line) return false;
        reports.push_back(Json::parse(*line, nullptr, false));
      }
      if (reports[i].is_object() && match(reports[i])) return true;
    }
  }
  // The latest report of the event; null when none came.
  Json last(const char* event) const {
    for (auto r = reports.rbegin(); r != reports.rend(); ++r)
      if (isKdeEvent(*r, event)) return *r;
    return nullptr;
  }
  std::string seen() const { return Json(reports).dump(); }
  // Empties the entry (or sets it), focuses it and waits for the probe to say so.
  bool reset(const std::string& text = "") {
    size_t from = reports.size();
    return send({{"cmd", "reset"}, {"text", text}}) &&
           waitFor([](const Json& r) { return isKdeEvent(r, "reset"); }, from);
  }
  bool awaitText(const std::string& text, size_t from) {
    return waitFor([&](const Json& r) { return isKdeEvent(r, "text") && r.value("text", "") == text; }, from);
  }
};

// Starts the probe (with its controls) and waits for its first report.
inline std::unique_ptr<KdeProbe> startKdeProbe(KdeApp app) {
  auto probe = std::make_unique<KdeProbe>();
  probe->app = std::move(app);
  if (!probe->app.window.is_object() || !probe->waitFor([](const Json& r) { return isKdeEvent(r, "ready"); }, 0))
    return nullptr;
  return probe;
}

// A widget's rectangle on the screen: KWin's buffer origin of the window
// plus the widget's place in the window's surface, as the probe reports it.
inline Rect kdeOnScreen(KwinObserver& kwin, const KdeProbe& probe, const std::string& widget) {
  Json window = kwin.windowOf(probe.pid());
  Json buffer = window.is_object() ? window["buffer"] : Json::object();
  Json layout = probe.last("reset");
  if (layout.is_null()) layout = probe.last("ready");
  Json r = layout["widgets"][widget];
  return {buffer.value("x", 0) + r.value("x", 0), buffer.value("y", 0) + r.value("y", 0), r.value("w", 0),
          r.value("h", 0)};
}

}  // namespace tarnwick::live
