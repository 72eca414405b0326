#pragma once
// Screen capture on an X11 desktop: displays from RandR, display pixels
// through a shared-memory segment kept between requests, window pixels from
// Composite's off-screen copy (so a covered window shows its own pixels),
// and the cursor from XFixes. Captures finish on the calling thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "companion/platform/linux/desktop_capture.h"
#include "companion/platform/x11/connection.h"
#include "companion/platform/x11/monitors.h"

namespace tarnwick::x11 {

// The screen-capture service of an X11 desktop.
class X11Capture : public DesktopCapture {
 public:
  explicit X11Capture(Connection& connection);
  ~X11Capture() override;

  bool preflightAccess() override;

 private:
  // The shared-memory segment images are read into.
  struct Segment {
    uint32_t xid = 0;
    void* address = nullptr;
    size_t size = 0;
  };

  std::optional<std::string> cannotList() override;
  std::optional<std::string> cannotCapture() override;
  std::optional<std::vector<Display>> listDisplays(std::string& error) override;
  // The top levels, listed anew.
  std::optional<std::vector<ShareableWindow>> listWindows(bool excludeDesktopWindows, bool onScreenOnly,
                                                          std::string& error) override;
  std::optional<Image> captureDisplay(const Display& display, bool withCursor, std::string& error) override;
  std::optional<Image> captureWindow(const ShareableWindow& window, std::string& error) override;

  std::vector<Monitor> readMonitors();
  std::optional<Image> grab(uint32_t drawable, int x, int y, int width, int height, std::string& error);
  std::optional<Image> grabShared(uint32_t drawable, int x, int y, int width, int height);
  bool ensureSegment(size_t bytes);
  void dropSegment();
  void drawCursorOver(Image& image, int originX, int originY);

  Connection& connection_;
  std::vector<Monitor> monitors_;  // as last listed
  Segment segment_;
  bool hasShm_ = false;
  bool hasComposite_ = false;
  bool hasXFixes_ = false;
  bool hasRandr_ = false;
};

}  // namespace tarnwick::x11
