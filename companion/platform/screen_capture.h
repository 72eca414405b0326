#pragma once
// Screen capture: screen-capture access, the shareable displays and windows,
// and single images of a display or a window. Captures are asynchronous:
// completion handlers may run on any thread, or never.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "companion/platform/geometry.h"

namespace tarnwick {

// Pixels as 8-bit RGBA, rows top to bottom without padding.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

struct Display {
  uint32_t displayID = 0;
  int width = 0;
  int height = 0;
};

struct ShareableWindow {
  uint32_t windowID = 0;
  Rect frame;
};

// The displays and windows that can be captured.
struct ShareableContent {
  std::vector<Display> displays;
  std::vector<ShareableWindow> windows;
};

// What one capture covers: a display or a single window.
struct ContentFilter {
  std::optional<Display> display;
  std::optional<ShareableWindow> window;
  float pointPixelScale = 1;  // pixels per point
};

struct StreamConfiguration {
  int width = 0;
  int height = 0;
  bool showsCursor = true;
};

// The screen-capture operations.
class ScreenCapture {
 public:
  virtual ~ScreenCapture() = default;
  virtual bool preflightAccess() = 0;
  // May prompt the user; the answer is read with preflightAccess.
  virtual void requestAccess() = 0;

  // Exactly one of content or error is set when the handler runs.
  using ContentHandler = std::function<void(std::optional<ShareableContent>, std::optional<std::string> error)>;
  virtual void getShareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly, ContentHandler done) = 0;

  virtual ContentFilter filterForDisplay(const Display& display) = 0;
  virtual ContentFilter filterForWindow(const ShareableWindow& window) = 0;

  using ImageHandler = std::function<void(std::optional<Image>, std::optional<std::string> error)>;
  virtual void captureImage(const ContentFilter& filter, const StreamConfiguration& config, ImageHandler done) = 0;
};

}  // namespace tarnwick
