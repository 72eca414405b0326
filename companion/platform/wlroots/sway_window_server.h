#pragma once
// The window list of a sway desktop: its views front first, numbered by
// their con ids.

#include "companion/platform/window_server.h"
#include "companion/platform/wlroots/sway_tree.h"

namespace tarnwick::wlroots {

// Window dictionaries built from the snapshot, kept while it stands.
class SwayWindowServer : public WindowServer {
 public:
  explicit SwayWindowServer(SwaySnapshot& snapshot) : snapshot_(snapshot) {}
  std::optional<Json> copyWindowInfo(uint32_t options, uint32_t relativeToWindow) override;
  std::shared_ptr<const Json> windowInfo(uint32_t options, uint32_t relativeToWindow) override;

 private:
  SwaySnapshot& snapshot_;
  KeptWindowList kept_;
};

// The dictionary of one view.
Json windowDictionary(const SwayView& view);

// The window list of a snapshot under the query's options.
Json windowList(const SwayViews& views, uint32_t options, uint32_t relativeToWindow);

}  // namespace tarnwick::wlroots
