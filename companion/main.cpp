// tarnwick-companion: the desktop-automation server on standard streams.

#include <unistd.h>

#include <cstdlib>

#include "companion/core/request_loop.h"
#include "companion/method_table.h"
#include "companion/platform/gnome/gnome_desktop.h"
#include "companion/platform/headless/headless_desktop.h"
#include "companion/platform/kde/kde_desktop.h"
#include "companion/platform/wlroots/wlroots_desktop.h"
#include "companion/platform/x11/x11_desktop.h"

namespace {

int serve(tarnwick::Platform platform) {
  return tarnwick::runCompanion(tarnwick::companionMethodTable(), platform, STDIN_FILENO, STDOUT_FILENO,
                                STDERR_FILENO);
}

}  // namespace

int main() {
  // A Wayland compositor when one answers at start-up (on a Wayland session
  // DISPLAY often names its X11 compatibility server too, which sees only
  // part of the desktop): GNOME when mutter's services are on the session
  // bus, KDE Plasma when KWin's scripting is, else a wlroots compositor; else the X11 desktop when a display answers;
  // otherwise the headless backend, which answers every method truthfully
  // for a machine with no desktop.
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (wayland && *wayland) {
    if (auto desktop = tarnwick::gnome::GnomeDesktop::open()) return serve(desktop->platform());
    if (auto desktop = tarnwick::kde::KdeDesktop::open()) return serve(desktop->platform());
    if (auto desktop = tarnwick::wlroots::WlrootsDesktop::open()) return serve(desktop->platform());
  }
  if (auto desktop = tarnwick::x11::X11Desktop::open()) return serve(desktop->platform());
  tarnwick::HeadlessDesktop desktop;
  return serve(desktop.platform());
}
