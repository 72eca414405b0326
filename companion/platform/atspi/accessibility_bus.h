#pragma once
// Where the accessibility bus is: AT-SPI keeps its own bus beside the
// session bus, and the session's launcher (org.a11y.Bus) gives its address.

#include <memory>

#include "companion/platform/dbus/bus.h"

namespace tarnwick::atspi {

// The accessibility bus of the session named by DBUS_SESSION_BUS_ADDRESS
// (or AT_SPI_BUS_ADDRESS); nothing when it cannot be reached.
std::unique_ptr<dbus::Bus> openAccessibilityBus();

}  // namespace tarnwick::atspi
