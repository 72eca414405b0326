#pragma once
// The services a handler may use, bundled. Handlers receive it as an
// argument and never reach the operating system any other way.

#include <string>

#include "companion/platform/accessibility.h"
#include "companion/platform/clock.h"
#include "companion/platform/events.h"
#include "companion/platform/input_sources.h"
#include "companion/platform/pasteboard.h"
#include "companion/platform/screen_capture.h"
#include "companion/platform/window_server.h"
#include "companion/platform/workspace.h"

namespace tarnwick {

struct Platform {
  Accessibility& ax;
  Events& events;
  WindowServer& windowServer;
  Workspace& workspace;
  Pasteboard& pasteboard;
  InputSources& inputSources;
  ScreenCapture& capture;
  Clock& clock;
  ProcessInfo& process;
};

}  // namespace tarnwick
