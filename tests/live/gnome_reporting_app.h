#pragma once
// An application the GNOME tests start in the shared desktop and whose JSON
// reports (one line each on its standard output) they read as they come.

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/live/harness/live_test.h"

namespace tarnwick::live {

// An application started in the desktop whose JSON reports the test reads.
struct ReportingApp {
  GnomeApp app;
  std::string title, appId;
  std::vector<Json> reports;

  ~ReportingApp() {
    if (app.process) app.process->end();
  }
  uint32_t id() const { return app.id(); }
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
  // Every report so far, for failure messages.
  std::string seen() const { return Json(reports).dump(); }
  // The latest focus report of a colour window.
  std::optional<bool> active() const {
    for (auto r = reports.rbegin(); r != reports.rend(); ++r)
      if (r->value("event", "") == "active") return r->value("active", false);
    return std::nullopt;
  }
};

// Starts argv (ending with the title and application id) in the desktop
// with these variables over the desktop's own, and waits for its window.
inline std::unique_ptr<ReportingApp> startReportingApp(LiveDesktop& desktop, ShellExtension& shell,
                                                       const std::string& title, const std::string& appId,
                                                       std::vector<std::string> argv, const EnvMap& extra = {}) {
  auto app = std::make_unique<ReportingApp>();
  app->title = title;
  app->appId = appId;
  EnvMap env = desktop.env();
  for (const auto& [name, value] : extra) env[name] = value;
  app->app.process = std::make_unique<LiveProcess>(desktop.appCommand(argv), env);
  app->app.window = shell.awaitWindowOf(app->pid());
  return app;
}

inline bool isEvent(const Json& r, const char* event) { return r.value("event", "") == event; }

}  // namespace tarnwick::live
