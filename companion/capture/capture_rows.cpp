// The method rows of screen capture.

#include "companion/capture/capture_rows.h"

#include "companion/capture/capture.h"

namespace tarnwick {
namespace {

RowReply captureWindowRow(Platform& platform, const Params& params) {
  std::optional<std::string> bundleId = params.string("bundleId");
  std::optional<int64_t> pid = params.integer("pid");
  // A parameter of the wrong type counts as absent, so bundleId 5 with pid 2.5 is refused here,
  // while one usable value of the two is enough.
  if (!bundleId && !pid) return badParams("capture-window requires 'bundleId' or 'pid'");
  std::optional<Json> image = captureWindow(platform, bundleId, pid);
  // No process, no window, a timeout and a failed encoding all end in this one reply.
  if (!image) return ErrorReply{"capture-failed", "no capturable on-screen window for the app"};
  return std::move(*image);
}

RowReply captureFrameRow(Platform& platform, const Params&) {
  std::optional<Json> image = captureFrame(platform);
  if (!image) {
    return ErrorReply{"capture-failed",
                      "CGWindowListCreateImage returned nil \xE2\x80\x94 Screen Recording permission may be denied"};
  }
  return std::move(*image);
}

// Has static storage, so the span handed out below stays valid.
constexpr MethodRow kCaptureRows[] = {
    {"capture-window", captureWindowRow},
    {"capture-frame", captureFrameRow},
};

}  // namespace

std::span<const MethodRow> captureRows() { return kCaptureRows; }

std::span<const Dc16Row> captureDc16Rows() { return {}; }

}  // namespace tarnwick
