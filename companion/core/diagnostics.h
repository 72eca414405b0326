#pragma once
// The companion's diagnostic log, reachable from handlers (and from the
// capture workers' threads) without a Wire at hand.

#include <string_view>

namespace tarnwick {

class Wire;

// Writes one diagnostic line through the Wire that serves the companion;
// nothing before one is installed.
void log(std::string_view message);

// Installs the Wire that log writes through (null removes it).
void setDiagnosticWire(const Wire* wire);

}  // namespace tarnwick
