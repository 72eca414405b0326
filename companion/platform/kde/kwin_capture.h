#pragma once
// Screen capture on KWin: the workspace through ScreenShot2 (one display,
// the workspace's size as KWin reports it), a window cut out of it where
// KWin places the window's frame now. Where KWin exports no ScreenShot2
// (it composites without OpenGL) every capture fails with that reason and
// screen-capture access is denied: never a blank or made-up image.

#include <optional>
#include <string>
#include <vector>

#include "companion/platform/kde/kwin_windows.h"
#include "companion/platform/kde/screenshot2.h"
#include "companion/platform/linux/desktop_capture.h"

namespace tarnwick::kde {

// The screen-capture service over ScreenShot2 and KWin's window list.
class KwinCapture : public DesktopCapture, public CaptureWindows {
 public:
  // shot may be null (no session bus to ask on).
  KwinCapture(KwinSnapshot& snapshot, ScreenShot2* shot) : DesktopCapture(this), snapshot_(snapshot), shot_(shot) {}

  bool preflightAccess() override { return !unavailable(); }
  std::vector<ShareableWindow> shareableWindows(bool onScreenOnly) override;

 private:
  std::optional<std::string> unavailable();
  std::optional<std::string> cannotList() override { return unavailable(); }
  std::optional<std::string> cannotCapture() override { return unavailable(); }
  std::optional<std::vector<Display>> listDisplays(std::string& error) override;
  std::optional<Image> captureDisplay(const Display& display, bool withCursor, std::string& error) override;
  std::optional<Image> captureWindow(const ShareableWindow& window, std::string& error) override;

  KwinSnapshot& snapshot_;
  ScreenShot2* shot_;
};

}  // namespace tarnwick::kde
