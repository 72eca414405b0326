#include "companion/platform/atspi/accessibility_bus.h"

#include <cstdlib>
#include <string>

#include "companion/platform/dbus/messages.h"

namespace tarnwick::atspi {
namespace {

constexpr int kAddressTimeoutMs = 1000;

// The accessibility bus's address, asked of the session bus's launcher.
std::string accessibilityAddress() {
  if (const char* given = std::getenv("AT_SPI_BUS_ADDRESS"); given && *given) return given;
  std::unique_ptr<dbus::Bus> session = dbus::Bus::session();
  if (!session) return {};
  dbus::Reply reply = session->call(dbus::methodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"),
                                    kAddressTimeoutMs);
  const char* address = nullptr;
  if (!reply.ok() || !dbus_message_get_args(reply.message(), nullptr, DBUS_TYPE_STRING, &address, DBUS_TYPE_INVALID)) {
    return {};
  }
  return address ? address : "";
}

}  // namespace

std::unique_ptr<dbus::Bus> openAccessibilityBus() { return dbus::Bus::open(accessibilityAddress()); }

}  // namespace tarnwick::atspi
