#pragma once
// The probe window with its extra controls (a menu bar, a check button and
// push buttons; tests/live/apps/probe_app.py with TARNWICK_PROBE_CONTROLS=1)
// run as the test's own child. Every report it makes is kept: what reached
// the application is the oracle for the accessibility requests.

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/live/harness/live_desktop.h"
#include "tests/live/harness/live_process.h"
#include "tests/live/harness/sway_observer.h"
#include "tests/live/harness/x_observer.h"

namespace tarnwick::live {

class ControlProbe {
 public:
  // Starts the probe in the desktop and waits for its window.
  ControlProbe(const EnvMap& env, const std::string& title, const std::string& appId);
  // Starts the probe as a Wayland client of a sway desktop (as its user);
  // widget rectangles become output pixels as Probe's do.
  ControlProbe(LiveDesktop& desktop, SwayObserver& sway, const std::string& title, const std::string& appId);

  pid_t pid() const { return process_->pid(); }
  // The X window, or on sway the window's container id.
  uint32_t window() const { return window_; }
  const std::string& title() const { return title_; }
  bool ready() const { return window_ != 0; }
  // The widgets' rectangles by name, as last reported.
  const std::map<std::string, Rect>& widgets() const { return widgets_; }
  // Every report so far, oldest first.
  const std::vector<nlohmann::json>& reports() const { return reports_; }

  // Sends one command line.
  bool send(const nlohmann::json& command);
  // Entry text, scale at 0, entry focused; waits for the reset report.
  bool reset(const std::string& text = "");
  // Reads reports until one that arrived after the first `from` matches;
  // false when none did by the deadline.
  bool waitFor(const std::function<bool(const nlohmann::json&)>& match, size_t from = 0,
               Clock::time_point deadline = deadlineIn());
  // Whether a report with this "event" (and "item", when given) came.
  bool saw(const std::string& event, const std::string& item = "") const;
  void end() { process_->end(); }

 private:
  bool readReport(Clock::time_point deadline);
  void start(const std::vector<std::string>& argv, const EnvMap& env);

  std::string title_;
  SwayObserver* sway_ = nullptr;
  std::unique_ptr<LiveProcess> process_;
  uint32_t window_ = 0;
  std::map<std::string, Rect> widgets_;
  std::vector<nlohmann::json> reports_;
};

}  // namespace tarnwick::live
