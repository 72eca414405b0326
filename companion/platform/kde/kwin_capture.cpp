#include "companion/platform/kde/kwin_capture.h"

namespace tarnwick::kde {

std::optional<std::string> KwinCapture::unavailable() {
  if (!shot_) return "no session bus to ask KWin's org.kde.KWin.ScreenShot2 on";
  return shot_->missing();
}

std::vector<ShareableWindow> KwinCapture::shareableWindows(bool onScreenOnly) {
  std::vector<ShareableWindow> shown;
  const auto& windows = snapshot_.windows();
  if (!windows) return shown;
  for (const KwinWindow& w : *windows) {
    if (onScreenOnly && w.minimized) continue;
    shown.push_back({w.id, w.frame});
  }
  return shown;
}

std::optional<std::vector<Display>> KwinCapture::listDisplays(std::string& error) {
  std::optional<std::string> report =
      snapshot_.scripts() ? snapshot_.scripts()->run("report([workspace.workspaceWidth, workspace.workspaceHeight]);")
                          : std::nullopt;
  Json size = report ? Json::parse(*report, nullptr, false) : Json();
  if (!size.is_array() || size.size() != 2 || !size[0].is_number() || !size[1].is_number()) {
    error = "KWin did not report its workspace's size";
    return std::nullopt;
  }
  return std::vector<Display>{{1, size[0].get<int>(), size[1].get<int>()}};
}

std::optional<Image> KwinCapture::captureDisplay(const Display&, bool withCursor, std::string& error) {
  return shot_->captureWorkspace(withCursor, error);
}

std::optional<Image> KwinCapture::captureWindow(const ShareableWindow& window, std::string& error) {
  std::optional<Rect> frame = frameNow(window.windowID, error);
  if (!frame) return std::nullopt;
  std::optional<Image> screen = shot_->captureWorkspace(false, error);
  if (!screen) return std::nullopt;
  return cutOut(*screen, *frame, error);
}

}  // namespace tarnwick::kde
