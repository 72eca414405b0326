// tarnwick-companion: the desktop-automation server on standard streams.

#include <unistd.h>

#include "companion/core/request_loop.h"
#include "companion/platform/headless/headless_desktop.h"

int main() {
  // No desktop backend is reachable from this build yet; the headless one
  // answers every method truthfully for that situation.
  tarnwick::HeadlessDesktop desktop;
  tarnwick::Platform platform = desktop.platform();
  return tarnwick::runCompanion(platform, STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO);
}
