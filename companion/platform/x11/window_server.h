#pragma once
// The window list of an X11 desktop: top-level windows front first, with
// number, owner, title, layer and frame.

#include "companion/platform/window_server.h"
#include "companion/platform/x11/connection.h"
#include "companion/platform/x11/top_levels.h"

namespace tarnwick::x11 {

// Window dictionaries built from a fresh snapshot, kept while the desktop
// reads the same.
class X11WindowServer : public WindowServer {
 public:
  explicit X11WindowServer(RequestSnapshot& snapshot) : snapshot_(snapshot) {}
  std::optional<Json> copyWindowInfo(uint32_t options, uint32_t relativeToWindow) override;
  std::shared_ptr<const Json> windowInfo(uint32_t options, uint32_t relativeToWindow) override;

 private:
  RequestSnapshot& snapshot_;
  KeptWindowList kept_;
};

// The dictionary of one window.
Json windowDictionary(const TopLevel& window);

// The window list of a snapshot under the query's options.
Json windowList(const TopLevels& topLevels, uint32_t options, uint32_t relativeToWindow);

}  // namespace tarnwick::x11
