// Screen capture on the simulated desktop. Handlers run at once on the
// calling thread, unless the scene says the services never answer.

#include "companion/platform/sim/sim_desktop.h"
#include "companion/platform/sim/sim_pixels.h"

namespace tarnwick::sim {

bool SimDesktop::preflightAccess() {
  count("preflightAccess");
  return captureAccess_;
}

void SimDesktop::requestAccess() {
  count("requestAccess");
  record({{"type", "prompt"}, {"kind", "screen-capture"}});
  if (captureRequestGrants_) captureAccess_ = true;
}

// Both flags are ignored; the scene's lists are handed over unfiltered.
void SimDesktop::getShareableContent(bool, bool, ContentHandler done) {
  count("getShareableContent");
  // The handler is dropped unrun. The flag tells waitForSignal to stop waiting for real.
  if (captureNeverAnswers_) return captureDropped_.store(true);
  if (contentError_) return done(std::nullopt, contentError_);
  done(ShareableContent{displays_, shareableWindows_}, std::nullopt);
}

ContentFilter SimDesktop::filterForDisplay(const Display& display) {
  count("filterForDisplay");
  return ContentFilter{display, std::nullopt, 1};
}

ContentFilter SimDesktop::filterForWindow(const ShareableWindow& window) {
  count("filterForWindow");
  auto it = windowPixels_.find(window.windowID);
  // A window without pixels still gets a filter, at scale 1; the failure comes later, from
  // captureImage.
  return ContentFilter{std::nullopt, window, it == windowPixels_.end() ? 1.0f : it->second.pointPixelScale};
}

void SimDesktop::captureImage(const ContentFilter& filter, const StreamConfiguration& config, ImageHandler done) {
  count("captureImage");
  Json entry = {{"type", "capture"}, {"width", config.width}, {"height", config.height},
                {"showsCursor", config.showsCursor}};
  if (filter.display) entry["display"] = filter.display->displayID;
  if (filter.window) entry["window"] = filter.window->windowID;
  // Logged ahead of every failure path, so failed and dropped captures are on record too.
  record(entry);
  // Storing the flag is the last touch of the desktop here, since the waiting thread resumes using
  // it once it sees the flag.
  if (captureNeverAnswers_) return captureDropped_.store(true);
  if (imageError_) return done(std::nullopt, imageError_);
  const SimSurface* surface = nullptr;
  // The display wins if a filter has both. A filter with neither leaves the surface null and fails
  // below.
  if (filter.display) {
    auto it = displayPixels_.find(filter.display->displayID);
    if (it != displayPixels_.end()) surface = &it->second;
  } else if (filter.window) {
    auto it = windowPixels_.find(filter.window->windowID);
    if (it != windowPixels_.end()) surface = &it->second;
  }
  if (!surface) return done(std::nullopt, "the content to capture is gone");
  // The requested size decides the result: a 4x2 surface asked for at 2x1 is scaled down, whatever
  // its point scale.
  done(resample(surface->image, config.width, config.height), std::nullopt);
}

}  // namespace tarnwick::sim
