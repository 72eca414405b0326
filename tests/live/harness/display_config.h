#pragma once
// mutter's own account of the monitors (org.gnome.Mutter.DisplayConfig's
// GetCurrentState), read by the tests with libdbus: nothing shared with
// the companion's reading of it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/live/harness/rect.h"

namespace tarnwick::live {

// One logical monitor as mutter reports it, its rectangle in the layout's
// units: physical pixels in layout mode 2, logical ones in mode 1.
struct LogicalMonitor {
  std::string connector;  // its first monitor's ("Meta-0")
  Rect rect;
  double scale = 1;
  bool primary = false;
};

// The monitors and how the layout counts.
struct DisplayState {
  uint32_t layoutMode = 0;  // 1 logical, 2 physical
  std::vector<LogicalMonitor> monitors;

  const LogicalMonitor* monitor(const std::string& connector) const;
  // Layout units per application (logical) pixel on the monitor: its scale
  // when the layout counts physical pixels, else 1.
  double unitsPerPoint(const LogicalMonitor& m) const { return layoutMode == 2 ? m.scale : 1; }
};

// Asks mutter on the session bus at the address; nothing, with the reason
// in `error`, when it does not answer or answers something unexpected.
std::optional<DisplayState> readDisplayState(const std::string& busAddress, std::string& error);

}  // namespace tarnwick::live
