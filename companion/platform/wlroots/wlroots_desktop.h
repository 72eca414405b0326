#pragma once
// The live desktop of a wlroots compositor (sway and its kin): the Wayland
// connection and the protocol objects the companion keeps on it (virtual
// keyboard and pointer, screencopy, data control), sway's IPC socket for
// the windows, and AT-SPI for accessibility, placed on screen by the views'
// positions.

#include <memory>

#include "companion/platform/atspi/atspi_accessibility.h"
#include "companion/platform/unavailable_services.h"
#include "companion/platform/platform.h"
#include "companion/platform/system_clock.h"
#include "companion/platform/wayland/capture.h"
#include "companion/platform/wayland/display.h"
#include "companion/platform/wayland/events.h"
#include "companion/platform/wayland/input_sources.h"
#include "companion/platform/wayland/pasteboard.h"
#include "companion/platform/wayland/keyboard.h"
#include "companion/platform/wayland/screencopy.h"
#include "companion/platform/wayland/virtual_pointer.h"
#include "companion/platform/wlroots/foreign_toplevels.h"
#include "companion/platform/wlroots/sway_ax_windows.h"
#include "companion/platform/wlroots/sway_capture_windows.h"
#include "companion/platform/wlroots/sway_changes.h"
#include "companion/platform/wlroots/sway_ipc.h"
#include "companion/platform/wlroots/sway_tree.h"
#include "companion/platform/wlroots/sway_window_server.h"
#include "companion/platform/wlroots/sway_workspace.h"

namespace tarnwick::wlroots {

// The backend object: one connection, its services, and what they hold.
class WlrootsDesktop {
 public:
  // The compositor named by WAYLAND_DISPLAY, or nothing when none answers.
  static std::unique_ptr<WlrootsDesktop> open();
  ~WlrootsDesktop();

  Platform platform();

 private:
  explicit WlrootsDesktop(std::unique_ptr<wayland::WaylandDisplay> display);

  std::unique_ptr<wayland::WaylandDisplay> display_;
  SystemClock clock_;
  SystemProcessInfo process_;
  UnavailableServices nothing_;  // the services this compositor does not give
  std::unique_ptr<wayland::Keyboard> keyboard_;
  std::unique_ptr<wayland::VirtualPointer> pointer_;
  std::unique_ptr<wayland::Screencopy> screencopy_;
  SwayIpc ipc_;
  SwayChanges changes_;  // tells the snapshot when sway's windows changed
  SwaySnapshot snapshot_;
  SwayWindowServer windowServer_;
  // Without sway's IPC, the window list of foreign-toplevel management;
  // null with sway or without the protocol.
  std::unique_ptr<ForeignToplevels> toplevels_;
  std::unique_ptr<ForeignToplevelWindowServer> toplevelWindows_;
  SwayWorkspace workspace_;
  SwayAxWindows axWindows_;
  SwayCaptureWindows captureWindows_;
  atspi::AtspiAccessibility accessibility_;
  wayland::WaylandEvents events_;
  wayland::WaylandCapture capture_;
  wayland::WaylandInputSources inputSources_;
  // The clipboard, on a connection and thread of its own; null without data control.
  std::unique_ptr<wayland::WaylandPasteboard> pasteboard_;
};

}  // namespace tarnwick::wlroots
