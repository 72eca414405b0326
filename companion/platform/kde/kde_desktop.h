#pragma once
// The live desktop of KDE Plasma 6's compositor, KWin: its fake input for
// keys and the pointer (granted by the companion's .desktop file), KWin
// scripts for windows and applications, data control for the clipboard,
// AT-SPI for accessibility, placed on screen by KWin's geometry, and
// ScreenShot2 for capture where KWin exports it.

#include <memory>

#include "companion/platform/atspi/atspi_accessibility.h"
#include "companion/platform/unavailable_services.h"
#include "companion/platform/dbus/bus.h"
#include "companion/platform/kde/fake_input.h"
#include "companion/platform/kde/kwin_capture.h"
#include "companion/platform/kde/kwin_layouts.h"
#include "companion/platform/kde/kde_events.h"
#include "companion/platform/kde/kwin_scripts.h"
#include "companion/platform/kde/kwin_windows.h"
#include "companion/platform/kde/screenshot2.h"
#include "companion/platform/platform.h"
#include "companion/platform/system_clock.h"
#include "companion/platform/wayland/display.h"
#include "companion/platform/wayland/pasteboard.h"

namespace tarnwick::kde {

// The backend object: the connections and the services on them.
class KdeDesktop {
 public:
  // KWin, when WAYLAND_DISPLAY leads to a compositor and org.kde.KWin's
  // scripting answers on the session bus; nothing otherwise.
  static std::unique_ptr<KdeDesktop> open();
  ~KdeDesktop();

  Platform platform();

 private:
  KdeDesktop(std::unique_ptr<wayland::WaylandDisplay> display, std::unique_ptr<KwinScripts> scripts);

  std::unique_ptr<wayland::WaylandDisplay> display_;
  std::unique_ptr<KwinScripts> scripts_;
  SystemClock clock_;
  SystemProcessInfo process_;
  UnavailableServices nothing_;  // the services KWin does not give here
  std::unique_ptr<FakeInput> input_;
  KwinSnapshot snapshot_;
  KwinWindowServer windowServer_;
  KwinWorkspace workspace_;
  KwinAxWindows axWindows_;
  atspi::AtspiAccessibility accessibility_;
  std::unique_ptr<dbus::Bus> bus_;  // ScreenShot2's and the layouts' calls
  KwinLayouts layouts_;
  KdeEvents events_;
  std::unique_ptr<wayland::WaylandPasteboard> pasteboard_;
  std::unique_ptr<ClipboardTyping> typing_;  // characters without a key
  std::unique_ptr<ScreenShot2> shot_;
  KwinCapture capture_;
};

}  // namespace tarnwick::kde
