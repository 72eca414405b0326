#pragma once
// The live X11 desktop: owns the connection and the services built on it.
// Accessibility goes over the AT-SPI bus, with the window manager for
// window moves.

#include <memory>

#include "companion/platform/platform.h"
#include "companion/platform/system_clock.h"
#include "companion/platform/atspi/atspi_accessibility.h"
#include "companion/platform/x11/ax_windows.h"
#include "companion/platform/x11/backend_thread.h"
#include "companion/platform/x11/capture.h"
#include "companion/platform/x11/clipboard.h"
#include "companion/platform/x11/connection.h"
#include "companion/platform/x11/events.h"
#include "companion/platform/x11/input_history.h"
#include "companion/platform/x11/input_sources.h"
#include "companion/platform/x11/window_memory.h"
#include "companion/platform/x11/window_server.h"
#include "companion/platform/x11/workspace.h"

namespace tarnwick::x11 {

// The backend object: one connection, its services, and what they hold.
class X11Desktop {
 public:
  // The desktop named by DISPLAY, or nothing when no X server answers.
  static std::unique_ptr<X11Desktop> open();

  Platform platform();
  X11Events& events() { return events_; }

 private:
  explicit X11Desktop(std::unique_ptr<Connection> connection);

  std::unique_ptr<Connection> connection_;
  SystemClock clock_;
  SystemProcessInfo process_;
  InputHistory history_;       // before events_, which reads it
  X11Events events_;
  WindowMemory windowMemory_;
  RequestSnapshot snapshot_;
  X11WindowServer windowServer_;
  X11Workspace workspace_;
  X11AxWindows axWindows_;
  atspi::AtspiAccessibility accessibility_;
  X11Capture capture_;
  X11InputSources inputSources_;
  // Selections and raw input, on a thread and connection of their own;
  // null when that second connection could not be made.
  ClipboardService* clipboard_ = nullptr;  // owned by backend_
  std::unique_ptr<BackendThread> backend_;
  X11Pasteboard pasteboard_;
};

}  // namespace tarnwick::x11
