// Virtual time, the log and scripted reactions of the simulated desktop.

#include "companion/platform/sim/sim_desktop.h"

namespace tarnwick::sim {

// Stamps the entry with virtual microseconds and stores it before calling the sink, which
// therefore sees the entry complete with its time.
void SimDesktop::record(Json entry) {
  entry["t"] = nowNanos_ / 1000;
  log_.push_back(std::move(entry));
  if (logSink_) logSink_(log_.back());
}

// The clock jumps to the end of the wait before any step fires. A step due at 0.5 s during a 2 s
// wait from zero is logged with "at" 0.5 but "t" 2000000.
void SimDesktop::advance(int64_t nanos) {
  nowNanos_ += nanos;
  // Fire scheduled steps whose time has come, in time order.
  while (!scheduled_.empty() && static_cast<int64_t>(scheduled_.front().value("at", 0.0) * 1e9) <= nowNanos_) {
    // Copied because the erase destroys the original, and taken off the list before it runs so
    // that it fires once.
    Json step = scheduled_.front();
    scheduled_.erase(scheduled_.begin());
    record({{"type", "scheduled"}, {"at", step.value("at", 0.0)}});
    perform(step.value("do", Json::array()));
  }
}

void SimDesktop::sleepMicros(uint64_t micros) {
  count("sleepMicros");
  record({{"type", "sleep"}, {"us", micros}});
  advance(static_cast<int64_t>(micros) * 1000);
}

void SimDesktop::runLoop(double seconds) {
  count("runLoop");
  // Logged even for zero or negative seconds, which leave the clock alone.
  record({{"type", "run-loop"}, {"seconds", seconds}});
  if (seconds > 0) advance(static_cast<int64_t>(seconds * 1e9));
}

int64_t SimDesktop::monotonicNanos() { return nowNanos_; }
int64_t SimDesktop::wallClockMillis() { return wallClockStartMs_ + nowNanos_ / 1000000; }

// Polls in real time, a millisecond at a go, until the semaphore is signalled, a dropped capture
// is noticed or the real limit passes. A signalled wait costs no virtual time.
bool SimDesktop::waitForSignal(std::counting_semaphore<>& semaphore, double seconds) {
  // Touches nothing of the desktop until the capture's thread is done with it.
  auto realLimit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (semaphore.try_acquire_for(std::chrono::milliseconds(1))) {
      record({{"type", "wait-signal"}, {"seconds", seconds}, {"signalled", true}});
      return true;
    }
    // The exchange also clears the flag, so one dropped capture ends one wait and not the next.
    if (captureDropped_.exchange(false) || std::chrono::steady_clock::now() >= realLimit) break;
  }
  record({{"type", "wait-signal"}, {"seconds", seconds}, {"signalled", false}});
  // Charges the whole wait: after a dropped capture, a 5 s wait ends almost at once for real yet
  // moves the clock 5 s.
  if (seconds > 0) advance(static_cast<int64_t>(seconds * 1e9));
  return false;
}

int32_t SimDesktop::pid() { return pid_; }
int32_t SimDesktop::parentPid() { return parentPid_; }

// A reaction fires when every key in its "on" equals the trigger's. {"write": "AXValue"} alone
// matches that write on any element, and an empty "on" matches every trigger.
void SimDesktop::react(const Json& trigger) {
  for (size_t i = 0; i < reactions_.size(); ++i) {
    Json& reaction = reactions_[i];
    if (reaction.value("spent", false)) continue;
    const Json& on = reaction.value("on", Json::object());
    bool matches = true;
    for (const auto& [key, want] : on.items()) {
      if (!trigger.contains(key) || trigger[key] != want) matches = false;
    }
    if (!matches) continue;
    // Marked in the stored reaction itself, so it stays spent for the desktop's lifetime.
    if (reaction.value("once", false)) reaction["spent"] = true;
    record({{"type", "reaction"}, {"index", i}});
    perform(reaction.value("do", Json::array()));
  }
}

// Applies steps straight to the state, past the settable checks, and triggers no further
// reactions. Steps naming an unknown element are skipped.
void SimDesktop::perform(const Json& steps) {
  for (const Json& step : steps) {
    if (step.contains("set")) {
      const Json& s = step["set"];
      int node = tree_.find(s.value("element", std::string()));
      if (node >= 0) tree_.setAttribute(node, s.value("attribute", std::string()), s.value("value", Json()), tree_.node(node).pid);
    } else if (step.contains("remove")) {
      int node = tree_.find(step["remove"].get<std::string>());
      if (node >= 0) tree_.remove(node);
    } else if (step.contains("children")) {
      const Json& s = step["children"];
      int node = tree_.find(s.value("element", std::string()));
      if (node < 0) continue;
      // A copy, because the tree changes while the old children are removed.
      auto old = tree_.node(node).attributes["AXChildren"].nodes;
      for (int child : old) tree_.remove(child);
      tree_.setAttribute(node, "AXChildren", {{"elements", s.value("elements", Json::array())}}, tree_.node(node).pid);
    } else if (step.contains("focus")) {
      int node = tree_.find(step["focus"].get<std::string>());
      SimApplication* app = node >= 0 ? application(tree_.node(node).pid) : nullptr;
      if (app) {
        SimAttribute focus;
        focus.kind = SimAttribute::Kind::Node;
        focus.node = node;
        tree_.node(app->element).attributes["AXFocusedUIElement"] = focus;
      }
    } else if (step.contains("frontmost")) {
      // Anything but an integer, such as null, leaves no application frontmost.
      if (step["frontmost"].is_number_integer()) frontmost_ = step["frontmost"].get<int32_t>();
      else frontmost_.reset();
    } else if (step.contains("inputSource")) {
      currentSource_ = step["inputSource"].get<std::string>();
    }
    std::string error;
    // Done after each step, so that the next one works on resolved references.
    tree_.resolveReferences(error);
  }
}

}  // namespace tarnwick::sim
