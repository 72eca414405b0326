// tarnwick-companion: the desktop-automation server on standard streams.

#include <unistd.h>

#include "companion/core/request_loop.h"
#include "companion/platform/headless/headless_desktop.h"
#include "companion/platform/x11/x11_desktop.h"

int main() {
  // The X11 desktop when a display answers at start-up; otherwise the
  // headless backend, which answers every method truthfully for a machine
  // with no desktop.
  if (auto desktop = tarnwick::x11::X11Desktop::open()) {
    tarnwick::Platform platform = desktop->platform();
    return tarnwick::runCompanion(platform, STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO);
  }
  tarnwick::HeadlessDesktop desktop;
  tarnwick::Platform platform = desktop.platform();
  return tarnwick::runCompanion(platform, STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO);
}
