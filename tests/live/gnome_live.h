#pragma once
// What the GNOME input and clipboard tests share: mutter's session on the
// test desktop's bus and the probe window read straight from its reports.
// The tests drive the companion's mutter services directly and read back
// what reached the application from the application itself.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "companion/platform/geometry.h"
#include "companion/platform/gnome/mutter/mutter_events.h"
#include "companion/platform/gnome/mutter/mutter_session.h"
#include "tests/live/harness/live_test.h"

namespace tarnwick::live {

inline constexpr const char* kGnomeProbeScript = TARNWICK_LIVE_PROBE_APP;

// The probe window, as its reports describe it, with its place on screen.
struct GnomeProbe {
  GnomeApp app;
  std::string text;
  int64_t selectionStart = 0, selectionEnd = 0;
  double value = 0, scroll = 0;
  std::vector<nlohmann::json> buttons, keys;
  nlohmann::json widgets;
  bool resetSeen = false;
  // The keyboard focus as the window last reported it (unknown before its
  // first report), and how many times it reported losing it.
  std::optional<bool> focused;
  size_t focusLosses = 0;
  std::vector<std::string> copied;  // what the entry put on the clipboard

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
    if (event == "key") keys.push_back(report);
    if (event == "copied") copied.push_back(report.value("text", ""));
    if (event == "focus") {
      focused = report.value("focused", false);
      if (!*focused) ++focusLosses;
    }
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
  // Reads the reports already written, without waiting for more.
  void drain() { waitFor([] { return false; }, Clock::now()); }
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
  // Activates the probe's window and waits until the probe itself reports
  // the keyboard focus; the failure says which step failed.
  static ::testing::AssertionResult giveFocus(GnomeProbe& probe) {
    probe.drain();
    if (probe.focused == true) return ::testing::AssertionSuccess();
    if (!shell().activateWindow(probe.app.id()).value_or(false))
      return ::testing::AssertionFailure() << "the shell did not activate the probe's window: " << shell().error();
    if (!probe.waitFor([&] { return probe.focused == true; }))
      return ::testing::AssertionFailure() << "the probe never reported the keyboard focus; the shell says "
                                           << shell().window(probe.app.id()).dump();
    return ::testing::AssertionSuccess();
  }
  // Whether the screen shows the window's own pixel at the point. The shell
  // lists, focuses and places a new window before it has painted it on the
  // screen (its opening animation on a busy machine): a click there then
  // goes to what the screen shows, the desktop.
  static bool showsWindowAt(uint32_t id, tarnwick::Point at) {
    std::optional<ShellImage> own = shell().captureWindow(id);
    std::optional<ShellImage> screen = shell().captureScreen(false);
    if (!own || !screen) return false;
    int32_t x = static_cast<int32_t>(at.x), y = static_cast<int32_t>(at.y);
    if (x < own->x || y < own->y || x >= own->x + own->width || y >= own->y + own->height) return false;
    if (x >= screen->width || y >= screen->height) return false;
    return own->rgb(x - own->x, y - own->y) == screen->rgb(x, y);
  }
  // Gives the probe the focus, waits until the screen shows its entry where
  // the shell places the window now, and clicks it there: once the probe
  // reports that click it has the pointer and the keyboard. The click goes
  // once: a press on a focused window shown at that point that never
  // arrives is a fault, not something to try again.
  static ::testing::AssertionResult bringToFront(GnomeProbe& probe, mutter::MutterSession& session) {
    if (::testing::AssertionResult focused = giveFocus(probe); !focused) return focused;
    probe.app.window = shell().window(probe.app.id());
    if (!probe.app.window.is_object()) return ::testing::AssertionFailure() << "the shell lists no probe window";
    const tarnwick::Point at = probe.onScreen("entry");
    for (auto deadline = deadlineIn(); !showsWindowAt(probe.app.id(), at);) {
      if (Clock::now() > deadline)
        return ::testing::AssertionFailure() << "the screen never showed the probe's entry at " << at.x << "," << at.y;
      std::this_thread::sleep_for(milliseconds(50));
    }
    mutter::MutterEvents events(session);
    EventSource source;
    size_t before = probe.buttons.size();
    for (int type : {kCGEventLeftMouseDown, kCGEventLeftMouseUp}) {
      events.post(kCGHIDEventTap, *events.createMouseEvent(source, type, at, 0));
    }
    bool clicked = probe.waitFor([&] { return probe.buttons.size() > before; });
    probe.buttons.clear();
    if (!clicked) {
      return ::testing::AssertionFailure() << "a click at " << at.x << "," << at.y
                                           << " on the focused probe never arrived; the shell says "
                                           << probe.app.window.dump();
    }
    return ::testing::AssertionSuccess();
  }
};

}  // namespace tarnwick::live
