#pragma once
// The probe window (tests/live/apps/probe_app.py) run as the test's own
// child: what it reports is the oracle for what reached the application.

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

// One key press as GDK delivered it.
struct KeyPress {
  std::string keyval;
  int64_t state = 0;
};

// Everything the probe has reported so far.
struct ProbeState {
  std::string text;
  int64_t selectionStart = 0, selectionEnd = 0;
  double value = 0;   // the scale
  double scroll = 0;  // the scrolled view's vertical offset
  std::vector<KeyPress> keys;
  std::vector<int64_t> clicks;  // the click count of each button press
  std::map<std::string, Rect> widgets;
  std::vector<double> charX;  // screen x of each character boundary after a reset
  double textY = 0;
  // Whether the window can receive pointer and keyboard events now.
  bool pointer = false, keyboard = false;

  std::string selected() const;  // the selected part of the text (code points as UTF-8)
};

class Probe {
 public:
  // Starts the probe in the desktop and waits for its window.
  Probe(const EnvMap& env, const std::string& title, const std::string& appId);
  // Starts the probe as a Wayland client of a sway desktop (as its user) and
  // waits for its window. The probe reports positions relative to its
  // surface; they become output pixels with the window's place in sway's
  // tree at the time of each report.
  Probe(LiveDesktop& desktop, SwayObserver& sway, const std::string& title, const std::string& appId);

  pid_t pid() const { return process_->pid(); }
  // The X window, or on sway the window's container id.
  uint32_t window() const { return window_; }
  const std::string& title() const { return title_; }
  const std::string& appId() const { return appId_; }
  // The application's name: the last part of its id (WM_CLASS's class and
  // the accessibility name alike).
  std::string appName() const { return appId_.substr(appId_.rfind('.') + 1); }
  bool ready() const { return window_ != 0; }
  const ProbeState& state() const { return state_; }

  // Sets the entry's text, the scale and the view back to their start and
  // focuses the entry; forgets the keys and clicks seen so far.
  bool reset(const std::string& text = "");
  // Reads reports until the predicate holds; false when it still does not
  // at the deadline.
  bool waitFor(const std::function<bool(const ProbeState&)>& done, Clock::time_point deadline = deadlineIn());
  // Ends the probe by its process id.
  void end() { process_->end(); }

 private:
  bool readOne(Clock::time_point deadline);
  void apply(const nlohmann::json& report);

  std::string title_, appId_;
  SwayObserver* sway_ = nullptr;
  std::unique_ptr<LiveProcess> process_;
  uint32_t window_ = 0;
  bool resetSeen_ = false;
  ProbeState state_;
};

}  // namespace tarnwick::live
