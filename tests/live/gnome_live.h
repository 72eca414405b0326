#pragma once
// What the GNOME input and clipboard tests share: mutter's session on the
// test desktop's bus and the probe window read straight from its reports.
// The tests drive the companion's mutter services directly and read back
// what reached the application from the application itself.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "companion/platform/geometry.h"
#include "companion/platform/mutter/mutter_events.h"
#include "companion/platform/mutter/mutter_session.h"
#include "tests/live/harness/live_test.h"

namespace tarnwick::live {

inline constexpr const char* kGnomeProbeScript = TARNWICK_LIVE_PROBE_APP;

// The probe window, as its reports describe it, with its place on screen.
struct GnomeProbe {
  GnomeApp app;
  std::string text;
  int64_t selectionStart = 0, selectionEnd = 0;
  double value = 0, scroll = 0;
  std::vector<nlohmann::json> buttons;
  nlohmann::json widgets;
  bool resetSeen = false;

  ~GnomeProbe() {
    if (app.process) app.process->end();
  }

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
      std::optional<std::string> line = app.process->readLine(deadline);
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
    if (!app.process->write(nlohmann::json{{"cmd", "reset"}, {"text", startText}}.dump() + "\n")) return false;
    bool seen = waitFor([&] { return resetSeen; });
    buttons.clear();
    return seen;
  }
  // A widget's centre in the window's own pixels (its buffer's).
  std::pair<double, double> centre(const std::string& name) const {
    const nlohmann::json& r = widgets.at(name);
    return {r["x"].get<double>() + r["w"].get<double>() / 2, r["y"].get<double>() + r["h"].get<double>() / 2};
  }
  // The same on the screen: the buffer's origin comes from the shell.
  tarnwick::Point onScreen(const std::string& name) const {
    auto [x, y] = centre(name);
    return {app.window["buffer"]["x"].get<double>() + x, app.window["buffer"]["y"].get<double>() + y};
  }
};

// Base of the tests that drive the mutter services on the shared GNOME
// desktop.
class GnomeServicesTest : public GnomeLiveTest {
 protected:
  // A session of our own on the desktop's bus.
  static std::unique_ptr<mutter::MutterSession> openSession() {
    return mutter::MutterSession::open(desktop().env().at("DBUS_SESSION_BUS_ADDRESS"));
  }
  // Starts the probe, reads its first report and gives its window the
  // focus; null when any of that fails.
  static std::unique_ptr<GnomeProbe> startProbe(const std::string& title, const std::string& appId) {
    auto probe = std::make_unique<GnomeProbe>();
    probe->app = startApp({"/usr/bin/python3", kGnomeProbeScript, title, appId});
    if (!probe->app.id() || !probe->waitFor([&] { return !probe->widgets.is_null(); })) return nullptr;
    return probe;
  }
  // Activates the probe's window, takes its place once the shell says it
  // has the focus, and clicks its entry: once the probe reports that click
  // it has the pointer and the keyboard. False when any of that fails.
  static bool bringToFront(GnomeProbe& probe, mutter::MutterSession& session) {
    if (!shell().activateWindow(probe.app.id()).value_or(false)) return false;
    for (auto deadline = deadlineIn(); !probe.app.window.value("focused", false);) {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(milliseconds(50));
      probe.app.window = shell().window(probe.app.id());
      if (!probe.app.window.is_object()) return false;
    }
    // A window still appearing may miss a click: it is tried again.
    mutter::MutterEvents events(session);
    EventSource source;
    bool clicked = false;
    for (int attempt = 0; attempt < 10 && !clicked; ++attempt) {
      size_t before = probe.buttons.size();
      for (int type : {kCGEventLeftMouseDown, kCGEventLeftMouseUp}) {
        events.post(kCGHIDEventTap, *events.createMouseEvent(source, type, probe.onScreen("entry"), 0));
      }
      clicked = probe.waitFor([&] { return probe.buttons.size() > before; }, deadlineIn(milliseconds(1000)));
    }
    probe.buttons.clear();
    return clicked;
  }
};

}  // namespace tarnwick::live
