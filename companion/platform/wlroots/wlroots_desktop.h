#pragma once
// The live desktop of a wlroots compositor (sway and its kin): the Wayland
// connection and the protocol objects the companion keeps on it (virtual
// keyboard and pointer, screencopy), and the services built on them.

#include <memory>

#include "companion/platform/headless/headless_desktop.h"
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
  HeadlessDesktop nothing_;  // the services this compositor does not give
  std::unique_ptr<wayland::Keyboard> keyboard_;
  std::unique_ptr<wayland::VirtualPointer> pointer_;
  std::unique_ptr<wayland::Screencopy> screencopy_;
  wayland::WaylandEvents events_;
  wayland::WaylandCapture capture_;
  wayland::WaylandInputSources inputSources_;
  // The clipboard, on a connection and thread of its own; null without data control.
  std::unique_ptr<wayland::WaylandPasteboard> pasteboard_;
};

}  // namespace tarnwick::wlroots
