#pragma once
// KWin's windows as a script reads them, once per request: ids stable per
// window for the session (KWin's internal UUIDs numbered in the order first
// seen), owner pid, caption, frame and buffer geometry, front first. On them
// the window list, the workspace (applications own windows) and
// accessibility's side of the window system (activation, moves, resizes).

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "companion/platform/atspi/desktop_windows.h"
#include "companion/platform/kde/kwin_scripts.h"
#include "companion/platform/window_owners.h"
#include "companion/platform/window_server.h"

namespace tarnwick::kde {

// One window as KWin reported it.
struct KwinWindow {
  uint32_t id = 0;
  std::string uuid;
  int32_t pid = 0;
  std::string caption;
  std::string resourceClass;
  std::string desktopFile;
  Rect frame, buffer;
  bool active = false, minimized = false, normal = true;
};

// The windows of the current request, read through one script.
class KwinSnapshot {
 public:
  explicit KwinSnapshot(KwinScripts* scripts) : scripts_(scripts) {}
  // Front first; nothing when KWin did not answer.
  const std::optional<std::vector<KwinWindow>>& windows();
  uint64_t generation() const { return generation_; }
  void forget() { read_ = false; }
  // The UUID behind an id; empty when unknown.
  std::string uuidOf(uint32_t id) const;
  KwinScripts* scripts() const { return scripts_; }

  // Parses a script's report (exposed for tests); ids are assigned here.
  std::optional<std::vector<KwinWindow>> parse(const std::string& report);

 private:
  KwinScripts* scripts_;
  std::optional<std::vector<KwinWindow>> windows_;
  bool read_ = false;
  uint64_t generation_ = 0;
  std::map<std::string, uint32_t> ids_;
  uint32_t nextId_ = 1;
};

// The window list over the snapshot.
class KwinWindowServer : public WindowServer {
 public:
  explicit KwinWindowServer(KwinSnapshot& snapshot) : snapshot_(snapshot) {}
  std::optional<Json> copyWindowInfo(uint32_t options, uint32_t relativeToWindow) override;
  std::shared_ptr<const Json> windowInfo(uint32_t options, uint32_t relativeToWindow) override;

 private:
  Json build(const std::vector<KwinWindow>& windows, uint32_t options, uint32_t relativeToWindow) const;
  KwinSnapshot& snapshot_;
  KeptWindowList kept_;
};

// Applications as the owners of KWin's windows; activation through a script.
class KwinWorkspace : public WindowOwnersWorkspace {
 public:
  explicit KwinWorkspace(KwinSnapshot& snapshot) : snapshot_(snapshot) {}
  bool activate(int32_t pid, unsigned options) override;
  void requestDone() override;
  bool activateWindow(uint32_t id);

 private:
  const std::vector<RunningApplication>& applications() override;
  KwinSnapshot& snapshot_;
};

// Accessibility's side of KWin: GTK reports positions from its buffer's
// origin, which KWin gives as the window's buffer geometry.
class KwinAxWindows : public atspi::DesktopWindows {
 public:
  KwinAxWindows(KwinSnapshot& snapshot, KwinWorkspace& workspace, bool canSynthesizeInput)
      : snapshot_(snapshot), workspace_(workspace), canSynthesizeInput_(canSynthesizeInput) {}
  std::vector<atspi::DesktopWindow> frontFirst() override;
  // KWin applies a move asynchronously: the new frame is read back until it
  // holds or the bound passes.
  bool moveResize(uint32_t id, std::optional<Point> origin, std::optional<Size> size) override;
  bool activate(uint32_t id) override { return workspace_.activateWindow(id); }
  bool canSynthesizeInput() override { return canSynthesizeInput_; }
  bool windowRelativePositions() override { return true; }

 private:
  KwinSnapshot& snapshot_;
  KwinWorkspace& workspace_;
  bool canSynthesizeInput_;
};

// The script body that lists KWin's windows, front first.
extern const char* const kListWindowsScript;

}  // namespace tarnwick::kde
