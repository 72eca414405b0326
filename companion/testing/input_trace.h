#pragma once
// Test support: a simulated desktop's log of posted events and waits as
// short lines that tests compare exactly (desktops come from sim_requests.h).

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "companion/platform/sim/sim_desktop.h"
#include "companion/testing/sim_requests.h"

namespace tarnwick::testing {

// One log entry as a line: "down 4 0x20000", "up 0 0x0 [233]", "sleep 8000",
// "mouse 1 10,20 b0 c1", "scroll 5,6 u0 w2 -3 4", "run-loop 0.05".
inline std::string traceLine(const Json& entry) {
  std::ostringstream out;
  const std::string type = entry.value("type", "");
  if (type == "sleep") {
    out << "sleep " << entry["us"].get<uint64_t>();
  } else if (type == "run-loop") {
    out << "run-loop " << entry["seconds"].get<double>();
  } else if (type == "event") {
    const Json& e = entry["event"];
    int kind = e["type"];
    if (kind == kCGEventKeyDown || kind == kCGEventKeyUp) {
      out << (kind == kCGEventKeyDown ? "down " : "up ") << e["keyCode"].get<int>() << " 0x" << std::hex
          << e["flags"].get<uint64_t>() << std::dec;
      if (!e["unicode"].empty()) out << " " << e["unicode"].dump();
    } else if (kind == kCGEventScrollWheel) {
      out << "scroll " << e["x"].get<double>() << "," << e["y"].get<double>() << " u" << e["scrollUnits"]
          << " w" << e["wheelCount"] << " " << e["wheel1"] << " " << e["wheel2"];
    } else {
      out << "mouse " << kind << " " << e["x"].get<double>() << "," << e["y"].get<double>() << " b"
          << e["button"] << " c" << e["clickState"];
    }
    if (entry["tap"] != kCGHIDEventTap) out << " tap" << entry["tap"];
  } else {
    out << entry.dump();
  }
  return out.str();
}

inline std::vector<std::string> trace(const std::vector<Json>& log) {
  std::vector<std::string> lines;
  for (const Json& entry : log) lines.push_back(traceLine(entry));
  return lines;
}

inline std::vector<std::string> trace(const sim::SimDesktop& desktop) { return trace(desktop.log()); }

// Total virtual wait in microseconds, from the log's sleeps and run-loop runs.
inline uint64_t totalWaitMicros(const sim::SimDesktop& desktop) {
  uint64_t total = 0;
  for (const Json& entry : desktop.log()) {
    if (entry["type"] == "sleep") total += entry["us"].get<uint64_t>();
    if (entry["type"] == "run-loop") total += static_cast<uint64_t>(entry["seconds"].get<double>() * 1e6);
  }
  return total;
}

}  // namespace tarnwick::testing
