#pragma once
// The KDE tests' own view of KWin: scripts run in the compositor through
// scripts/kde/kwin-query, which shares no code with the companion.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "tests/live/harness/live_desktop.h"

namespace tarnwick::live {

// KWin's windows and state, asked of KWin itself.
class KwinObserver {
 public:
  explicit KwinObserver(LiveDesktop& desktop) : desktop_(desktop) {}

  // What a script body reported with report(value); nothing when the query
  // failed.
  std::optional<nlohmann::json> query(const std::string& body);
  // KWin's normal windows, front first: uuid, pid, caption, frame and
  // buffer ({x, y, w, h}), active, minimized. Null when KWin did not answer.
  nlohmann::json windows();
  // The first window of the pid; null when there is none.
  nlohmann::json windowOf(int64_t pid);
  // The same, waiting for it to appear.
  nlohmann::json awaitWindowOf(int64_t pid);
  // Whether KWin's scripting answers at all.
  bool answers() { return query("report(true)") == nlohmann::json(true); }

 private:
  LiveDesktop& desktop_;
};

}  // namespace tarnwick::live
