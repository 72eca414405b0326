#include "tests/live/harness/probe.h"

namespace tarnwick::live {
namespace {

const std::string kProbeScript = TARNWICK_LIVE_PROBE_APP;

// Missing fields count as 0. With origin (100, 50), a widget at x 8, y 4 lands at (108, 54); on
// X11 the origin is (0, 0) and positions pass through.
Rect rectOf(const nlohmann::json& r, Point origin) {
  return {origin.x + r.value("x", int64_t{0}), origin.y + r.value("y", int64_t{0}), r.value("w", int64_t{0}),
          r.value("h", int64_t{0})};
}

// Byte offset of the code point at `index` in UTF-8 text.
size_t byteOffset(const std::string& text, int64_t index) {
  // Steps over a lead byte and then its continuation bytes (10xxxxxx). In "aéb", index 2 gives
  // byte 3, because é takes two bytes; an index past the end gives the text's size.
  size_t at = 0;
  for (int64_t seen = 0; at < text.size() && seen < index; ++seen) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return at;
}

}  // namespace

std::string ProbeState::selected() const {
  size_t from = byteOffset(text, selectionStart), to = byteOffset(text, selectionEnd);
  return from < to ? text.substr(from, to - from) : "";
}

Probe::Probe(const EnvMap& env, const std::string& title, const std::string& appId)
    : title_(title), appId_(appId) {
  process_ = std::make_unique<LiveProcess>(std::vector<std::string>{"/usr/bin/python3", kProbeScript, title, appId},
                                           env);
  // The result is not checked here: on a timeout window_ stays 0 and ready() tells the caller.
  waitFor([&](const ProbeState&) { return window_ != 0; });
}

Probe::Probe(LiveDesktop& desktop, SwayObserver& sway, const std::string& title, const std::string& appId)
    : title_(title), appId_(appId), sway_(&sway) {
  process_ = std::make_unique<LiveProcess>(
      desktop.command({"/usr/bin/python3", desktop.share(kProbeScript), title, appId}), desktop.env());
  // window_ is filled in by surfaceOrigin() while apply() handles a report, which is why sway_ is
  // set before this wait.
  waitFor([&](const ProbeState&) { return window_ != 0; });
}

bool Probe::reset(const std::string& text) {
  // Cleared before the command goes out, so that only an answer read after this point ends the
  // wait.
  resetSeen_ = false;
  nlohmann::json command = {{"cmd", "reset"}, {"text", text}};
  if (!process_->write(command.dump() + "\n")) return false;
  if (!waitFor([&](const ProbeState&) { return resetSeen_; })) return false;
  // Emptied after the answer, so that presses reported ahead of it are dropped too.
  state_.keys.clear();
  state_.clicks.clear();
  return true;
}

bool Probe::waitFor(const std::function<bool(const ProbeState&)>& done, Clock::time_point deadline) {
  // The predicate is tested before anything is read and again after each report; reports behind
  // the one that satisfies it stay unread until the next wait.
  while (!done(state_)) {
    if (!readOne(deadline)) return false;
  }
  return true;
}

bool Probe::readOne(Clock::time_point deadline) {
  std::optional<std::string> line = process_->readLine(deadline);
  if (!line) return false;
  nlohmann::json report = nlohmann::json::parse(*line, nullptr, false);
  // A line that is not a JSON object is skipped but still counts as read, so waitFor() goes on to
  // the next one.
  if (report.is_object()) apply(report);
  return true;
}

void Probe::apply(const nlohmann::json& report) {
  std::string event = report.value("event", "");
  Point at;
  if (event == "ready" || event == "layout" || event == "reset") {
    at = surfaceOrigin(sway_, pid(), window_);
    auto widgets = report.find("widgets");
    if (widgets != report.end() && widgets->is_object()) {
      for (auto it = widgets->begin(); it != widgets->end(); ++it) state_.widgets[it.key()] = rectOf(*it, at);
    }
  }
  if (event == "ready") {
    if (!sway_) window_ = report.value("window", uint32_t{0});
  } else if (event == "reset") {
    state_.charX = report.value("chars", std::vector<double>{});
    for (double& x : state_.charX) x += static_cast<double>(at.x);
    state_.textY = report.value("textY", 0.0) + static_cast<double>(at.y);
    resetSeen_ = true;
  } else if (event == "text") {
    state_.text = report.value("text", "");
    std::vector<int64_t> selection = report.value("selection", std::vector<int64_t>{0, 0});
    selection.resize(2, 0);
    state_.selectionStart = selection[0];
    state_.selectionEnd = selection[1];
  } else if (event == "value") {
    state_.value = report.value("value", 0.0);
  } else if (event == "scroll") {
    state_.scroll = report.value("value", 0.0);
  } else if (event == "key") {
    state_.keys.push_back({report.value("keyval", ""), report.value("state", int64_t{0})});
  } else if (event == "button") {
    state_.clicks.push_back(report.value("clicks", int64_t{0}));
  } else if (event == "input") {
    state_.pointer = report.value("pointer", false);
    state_.keyboard = report.value("keyboard", false);
  }
}

}  // namespace tarnwick::live
