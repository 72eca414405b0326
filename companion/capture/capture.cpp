#include "companion/capture/capture.h"

#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <semaphore>
#include <system_error>
#include <thread>
#include <utility>

#include "companion/capture/png.h"
#include "companion/platform/diagnostics.h"

namespace tarnwick {
namespace {

// One capture's result, handed from the capture's thread to the request
// thread: written once before the signal, read only after the wait. Both
// sides share it, so a capture that answers after the wait gave up still
// writes into live memory.
template <typename T>
struct ResultSlot {
  // Empty both before the capture answers and after it failed, so the value alone does not tell
  // whether an answer has come; the signal does.
  std::optional<T> value;
  // Starts at 0, so the wait blocks until the result is in. A release that comes before the wait
  // is kept and lets it pass at once.
  std::counting_semaphore<> signal{0};
};

// Where a capture task delivers its result.
template <typename T>
using Done = std::function<void(std::optional<T>)>;

// Runs the task on a thread of its own, since the capture services answer
// asynchronously, and waits for its result on the platform's clock.
template <typename T>
std::optional<T> runCaptureTask(Platform& platform, std::function<void(Done<T>)> task) {
  auto slot = std::make_shared<ResultSlot<T>>();
  // The callback owns a share of the slot, which keeps it alive until the last copy of the
  // callback is gone. The value must be written before the release: the waiting thread reads it as
  // soon as the signal arrives. For the same reason a task must deliver its result once.
  Done<T> done = [slot](std::optional<T> value) {
    slot->value = std::move(value);
    slot->signal.release();
  };
  try {
    // The thread is detached and may outlive the request, so a task has to own what it uses; the
    // callers capture the platform and the window number by value. The constructor throws when no
    // thread can be started, and that counts as a failed capture.
    std::thread([task = std::move(task), done = std::move(done)] { task(done); }).detach();
  } catch (const std::system_error&) {
    return std::nullopt;
  }
  // After a timeout the slot must not be read, since the capture may be writing to it at that
  // moment.
  if (!platform.clock.waitForSignal(slot->signal, kCaptureWaitSeconds)) return std::nullopt;
  return std::move(slot->value);
}

void captureFrameSCKit(Platform platform, Done<Json> done) {
  platform.capture.getShareableContent(
      false, false, [platform, done](std::optional<ShareableContent> content, std::optional<std::string> error) {
        if (error) log("captureFrameSCKit failed: " + *error);
        // An error is only logged; whether the capture goes on depends on the content. A desktop
        // without displays ends here without a log line.
        if (!content || content->displays.empty()) return done(std::nullopt);
        const Display& display = content->displays.front();
        ContentFilter filter = platform.capture.filterForDisplay(display);
        // Width and height are taken over as the display reports them, and the last member turns
        // the cursor on.
        StreamConfiguration config{display.width, display.height, true};
        platform.capture.captureImage(filter, config, [platform, done](std::optional<Image> image,
                                                                       std::optional<std::string> error) {
          if (error) log("captureFrameSCKit failed: " + *error);
          if (!image) return done(std::nullopt);
          // The encoding happens inside the capture, so its time counts towards the wait, unlike
          // that of a window.
          done(encodePng(platform.clock, *image));
        });
      });
}

// A frame length in points as whole pixels: truncated, at least 1.
int pixelLength(double points, float pointPixelScale) {
  // At a scale of 2, 50.9 points give 101.8 and so 101 pixels, and 0.3 points give 0.6, cut to 0
  // and raised to 1.
  double pixels = std::trunc(points * pointPixelScale);
  // Written as a negation so that a NaN, which fails any comparison, also becomes 1. Casting a
  // value too large for int is undefined, hence the cap on the next line.
  if (!(pixels >= 1)) return 1;
  return pixels >= INT_MAX ? INT_MAX : static_cast<int>(pixels);
}

void captureWindowSCKit(Platform platform, int64_t windowId, Done<Image> done) {
  platform.capture.getShareableContent(false, true, [platform, windowId, done](
                                                        std::optional<ShareableContent> content,
                                                        std::optional<std::string> error) {
    if (error) log("captureWindowSCKit failed: " + *error);
    if (!content) return done(std::nullopt);
    // Points into the content, which lives as long as this callback runs; filter and sizes are
    // taken from it before then.
    const ShareableWindow* window = nullptr;
    for (const ShareableWindow& w : content->windows) {
      if (static_cast<int64_t>(w.windowID) == windowId) {
        window = &w;
        break;
      }
    }
    // A window can be in the window list and still not be shareable, and that is no service error,
    // so nothing is logged.
    if (!window) return done(std::nullopt);
    // The filter has to come first, because its scale turns the frame's points into pixels: 60 by
    // 40 points at scale 2 ask for 120 by 80.
    ContentFilter filter = platform.capture.filterForWindow(*window);
    StreamConfiguration config{pixelLength(window->frame.size.width, filter.pointPixelScale),
                               pixelLength(window->frame.size.height, filter.pointPixelScale), false};
    platform.capture.captureImage(filter, config,
                                  [done](std::optional<Image> image, std::optional<std::string> error) {
                                    if (error) log("captureWindowSCKit failed: " + *error);
                                    // Passes an absent image on as a failure. The PNG is made
                                    // later, on the request thread.
                                    done(std::move(image));
                                  });
  });
}

// A window-list value as an integer; a missing key or another type is absent.
std::optional<int64_t> integerAt(const Json& window, const char* key) {
  auto it = window.find(key);
  return it == window.end() ? std::nullopt : exactInt64(*it);
}

// All four numbers must be present, or there are no bounds at all. Integers are accepted and
// become doubles.
std::optional<Rect> boundsOf(const Json& window) {
  auto it = window.find(kCGWindowBounds);
  if (it == window.end() || !it->is_object()) return std::nullopt;
  double values[4];
  const char* keys[4] = {"X", "Y", "Width", "Height"};
  for (int i = 0; i < 4; ++i) {
    auto value = it->find(keys[i]);
    if (value == it->end() || !value->is_number()) return std::nullopt;
    values[i] = value->get<double>();
  }
  return Rect{{values[0], values[1]}, {values[2], values[3]}};
}

std::optional<FrontWindow> qualifyingWindow(const Json& window, const std::set<int32_t>& pids) {
  if (!window.is_object()) return std::nullopt;
  std::optional<int64_t> owner = integerAt(window, kCGWindowOwnerPID);
  // The range is checked before the cast, because a larger number would be cut down to some other
  // pid and could match by accident.
  if (!owner || *owner < INT32_MIN || *owner > INT32_MAX || !pids.contains(static_cast<int32_t>(*owner))) {
    return std::nullopt;
  }
  // A window that gives no layer is accepted; only a known layer other than 0 rules it out.
  if (std::optional<int64_t> layer = integerAt(window, kCGWindowLayer); layer && *layer != 0) return std::nullopt;
  std::optional<int64_t> number = integerAt(window, kCGWindowNumber);
  if (!number) return std::nullopt;
  std::optional<Rect> bounds = boundsOf(window);
  // 40 points pass and 39 do not, for either side.
  if (!bounds || bounds->size.width < 40 || bounds->size.height < 40) return std::nullopt;
  return FrontWindow{*number, *bounds};
}

}  // namespace

std::optional<Json> captureFrame(Platform& platform) {
  return runCaptureTask<Json>(platform, [platform](Done<Json> done) { captureFrameSCKit(platform, std::move(done)); });
}

std::optional<FrontWindow> frontWindow(Platform& platform, const std::set<int32_t>& pids) {
  std::shared_ptr<const Json> windows = platform.windowServer.windowInfo(
      kCGWindowListOptionOnScreenOnly | kCGWindowListExcludeDesktopElements, kCGNullWindowID);
  if (!windows || !windows->is_array()) return std::nullopt;
  // The system lists windows from front to back, so the first one that qualifies is the frontmost.
  for (const Json& window : *windows) {
    if (std::optional<FrontWindow> found = qualifyingWindow(window, pids)) return found;
  }
  return std::nullopt;
}

std::optional<Json> captureWindow(Platform& platform, const std::optional<std::string>& bundleId,
                                  std::optional<int64_t> pid) {
  // The pid and the bundle identifier add to one set, so a window of either qualifies and a
  // process named by both counts once.
  std::set<int32_t> pids;
  // A pid beyond the 32-bit range names no process; it is not cut down to one.
  if (pid && *pid >= 1 && *pid <= INT32_MAX) pids.insert(static_cast<int32_t>(*pid));
  if (bundleId) {
    for (const RunningApplication& app : platform.workspace.runningApplicationsWithBundleIdentifier(*bundleId)) {
      pids.insert(app.processIdentifier);
    }
  }
  // With no process to look for, the window list is not even fetched.
  if (pids.empty()) return std::nullopt;
  std::optional<FrontWindow> window = frontWindow(platform, pids);
  if (!window) return std::nullopt;
  std::optional<Image> image = runCaptureTask<Image>(platform, [platform, id = window->windowId](Done<Image> done) {
    captureWindowSCKit(platform, id, std::move(done));
  });
  if (!image) return std::nullopt;
  // Encoded after the wait has ended, so a slow encoding cannot make the capture time out.
  std::optional<Json> result = encodePng(platform.clock, *image);
  if (!result) return std::nullopt;
  // These are the window list's bounds in points, while the image's own width and height are in
  // pixels: a 60 by 40 window can come with a 120 by 80 image.
  const Rect& b = window->bounds;
  (*result)["windowId"] = window->windowId;
  (*result)["bounds"] = {{"x", b.origin.x}, {"y", b.origin.y}, {"width", b.size.width}, {"height", b.size.height}};
  return result;
}

}  // namespace tarnwick
