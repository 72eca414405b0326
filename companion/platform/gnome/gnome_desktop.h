#pragma once
// The live desktop of GNOME on Wayland: mutter's remote-desktop and
// screen-cast session for input, the clipboard and the screen's pixels, the
// project's shell extension for the windows, the layouts, a window's own
// pixels and text beyond the layout, and AT-SPI for accessibility, placed on
// screen by the windows' buffers.

#include <memory>

#include "companion/platform/atspi/atspi_accessibility.h"
#include "companion/platform/gnome/cast_capture.h"
#include "companion/platform/gnome/gnome_ax_windows.h"
#include "companion/platform/gnome/gnome_input_sources.h"
#include "companion/platform/gnome/gnome_window_server.h"
#include "companion/platform/gnome/gnome_workspace.h"
#include "companion/platform/gnome/shell_extension.h"
#include "companion/platform/gnome/shell_snapshot.h"
#include "companion/platform/unavailable_services.h"
#include "companion/platform/gnome/mutter/mutter_events.h"
#include "companion/platform/gnome/mutter/mutter_pasteboard.h"
#include "companion/platform/gnome/mutter/mutter_session.h"
#include "companion/platform/platform.h"
#include "companion/platform/system_clock.h"

namespace tarnwick::gnome {

// The backend object: the connections and the services on them.
class GnomeDesktop {
 public:
  // GNOME when the compositor named by WAYLAND_DISPLAY answers and mutter's
  // remote-desktop service is on the session bus; nothing otherwise.
  static std::unique_ptr<GnomeDesktop> open();
  ~GnomeDesktop();

  Platform platform();

 private:
  explicit GnomeDesktop(std::unique_ptr<dbus::Bus> shellBus);

  SystemClock clock_;
  SystemProcessInfo process_;
  UnavailableServices nothing_;  // the services this desktop does not give
  ShellExtension shell_;
  ShellSnapshot snapshot_;
  GnomeWindowServer windowServer_;
  GnomeWorkspace workspace_;
  GnomeAxWindows axWindows_;
  atspi::AtspiAccessibility accessibility_;
  GnomeInputSources inputSources_;
  // Input, the clipboard and the screen cast; null without a session bus.
  std::unique_ptr<mutter::MutterSession> session_;
  std::unique_ptr<mutter::MutterEvents> events_;
  std::unique_ptr<mutter::MutterPasteboard> pasteboard_;
  std::unique_ptr<CastFrames> frames_;
  ShellWindowImages windowImages_;
  pipewire::ScreenCastCapture capture_;
};

}  // namespace tarnwick::gnome
