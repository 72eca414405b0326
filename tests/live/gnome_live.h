#pragma once
// What the GNOME live tests share: the desktop they run in, mutter's
// session on it, and the probe window read straight from its reports.
//
// These tests run inside a headless gnome-shell whose environment they are
// started with (WAYLAND_DISPLAY and its session bus): they drive the
// companion's mutter services directly and read back what reached the
// application from the application itself.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "companion/platform/mutter/mutter_events.h"
#include "companion/platform/mutter/mutter_session.h"
#include "tests/live/harness/live_process.h"

namespace tarnwick::live {

inline constexpr const char* kGnomeProbeScript = TARNWICK_LIVE_PROBE_APP;

// The environment of the GNOME desktop the test was started in; empty when
// it was started in none.
inline EnvMap gnomeEnvironment() {
  if (!std::getenv("WAYLAND_DISPLAY") || !std::getenv("DBUS_SESSION_BUS_ADDRESS")) return {};
  return currentEnvironment({{"GDK_BACKEND", "wayland"}}, {"DISPLAY"});
}

// The probe window, as its reports describe it.
struct GnomeProbe {
  std::unique_ptr<LiveProcess> process;
  std::string text;
  int64_t selectionStart = 0, selectionEnd = 0;
  double value = 0, scroll = 0;
  std::vector<nlohmann::json> buttons;
  nlohmann::json widgets;
  bool resetSeen = false;

  explicit GnomeProbe(const EnvMap& env) {
    process = std::make_unique<LiveProcess>(
        std::vector<std::string>{"/usr/bin/python3", kGnomeProbeScript, "GNOME probe", "org.tarnwick.GnomeProbe"}, env);
    waitFor([&] { return !widgets.is_null(); });
  }
  ~GnomeProbe() { process->end(); }

  void apply(const nlohmann::json& report) {
    std::string event = report.value("event", "");
    if (event == "ready" || event == "layout" || event == "reset") widgets = report["widgets"];
    if (event == "reset") resetSeen = true;
    if (event == "text") {
      text = report["text"];
      selectionStart = report["selection"][0];
      selectionEnd = report["selection"][1];
    }
    if (event == "value") value = report["value"];
    if (event == "scroll") scroll = report["value"];
    if (event == "button") buttons.push_back(report);
  }
  // Reads reports until done() holds; false when it does not in time.
  template <typename Done>
  bool waitFor(Done done, Clock::time_point deadline = deadlineIn()) {
    while (!done()) {
      std::optional<std::string> line = process->readLine(deadline);
      if (!line) return false;
      nlohmann::json report = nlohmann::json::parse(*line, nullptr, false);
      if (report.is_object()) apply(report);
    }
    return true;
  }
  // Reads whatever comes within the wait.
  void settle(milliseconds wait = milliseconds(300)) {
    waitFor([] { return false; }, deadlineIn(wait));
  }
  bool reset(const std::string& startText = "") {
    resetSeen = false;
    if (!process->write(nlohmann::json{{"cmd", "reset"}, {"text", startText}}.dump() + "\n")) return false;
    bool seen = waitFor([&] { return resetSeen; });
    buttons.clear();
    return seen;
  }
  // Where the window's pixels lie on the screen: clicks on a coarse grid
  // until one lands in it (the shell places new windows where it likes; a
  // click on the empty desktop does nothing). Nothing when none lands.
  std::optional<Point> locate(mutter::MutterEvents& events) {
    for (double y : {540, 340, 740, 140, 940}) {
      for (double x : {960, 660, 1260, 360, 1560, 160, 1760}) {
        EventSource source;
        for (int type : {kCGEventLeftMouseDown, kCGEventLeftMouseUp}) {
          events.post(kCGHIDEventTap, *events.createMouseEvent(source, type, {x, y}, 0));
        }
        size_t before = buttons.size();
        if (waitFor([&] { return buttons.size() > before; }, deadlineIn(milliseconds(300)))) {
          return Point{x - buttons.back()["x"].get<double>(), y - buttons.back()["y"].get<double>()};
        }
      }
    }
    return std::nullopt;
  }
  // A widget's centre in window pixels.
  std::pair<double, double> centre(const std::string& name) const {
    const nlohmann::json& r = widgets.at(name);
    return {r["x"].get<double>() + r["w"].get<double>() / 2, r["y"].get<double>() + r["h"].get<double>() / 2};
  }
};

}  // namespace tarnwick::live
