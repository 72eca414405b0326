#include "mcp/tool_runs.h"

#include <cmath>

#include "common/base64.h"
#include "mcp/screen_views.h"
#include "mcp/tool_results.h"

namespace tarnwick::mcp {
namespace {

int intArg(const Json& arguments, const char* name, int fallback) {
  return static_cast<int>(integerOr(arguments, name, fallback));
}

double numberArg(const Json& arguments, const char* name) { return numberOr(arguments, name, 0); }

}  // namespace

CallResult runOne(Session& session, const ToolJob& job) { return toolResult(*job.tool, session.ask(job.request)); }

CallResult runJob(Session& session, const ToolJob& job) {
  session.begin(job.request);
  return job.tool->run ? job.tool->run(session, job) : runOne(session, job);
}

CallResult runScreenshot(Session& session, const ToolJob& job) {
  Answer capture = session.ask(job.request);
  if (!capture.ok()) return errorResult(capture.error);
  SizeLimits limits;
  limits.maxWidth = intArg(job.arguments, "maxWidth", 0);
  limits.maxHeight = intArg(job.arguments, "maxHeight", 0);
  // Limits the agent gives replace the defaults; proportions stay.
  if (limits.maxWidth > 0 || limits.maxHeight > 0) {
    limits.maxLongEdge = 0;
    limits.maxArea = 0;
  }
  std::string error;
  std::optional<Shot> shot = prepareShot(capture, limits, error);
  if (!shot) return errorResult(error);
  session.view = shot->view;
  return imageResult(std::move(shot->base64), describeShot(*shot), shot->facts);
}

CallResult runZoom(Session& session, const ToolJob& job) {
  Answer capture = session.ask(job.request);
  if (!capture.ok()) return errorResult(capture.error);
  std::optional<std::string> file = base64DecodeStrict(capture.base64);
  std::optional<Pixels> pixels = file ? decodePng(*file) : std::nullopt;
  if (!pixels) return errorResult("the companion's capture could not be decoded");
  // The display is captured one pixel per point.
  int left = static_cast<int>(std::floor(numberArg(job.arguments, "x")));
  int top = static_cast<int>(std::floor(numberArg(job.arguments, "y")));
  int right = static_cast<int>(std::ceil(numberArg(job.arguments, "x") + numberArg(job.arguments, "width")));
  int bottom = static_cast<int>(std::ceil(numberArg(job.arguments, "y") + numberArg(job.arguments, "height")));
  std::optional<Pixels> region = crop(*pixels, left, top, right - left, bottom - top);
  if (!region) {
    return errorResult("the region lies outside the display (" + std::to_string(pixels->width) + "x" +
                       std::to_string(pixels->height) + " points)");
  }
  std::string png = encodePng(*region);
  if (png.size() > kMaxPngBytes) {
    return errorResult("the region's image would take " + std::to_string(png.size() / 1000) + " KB, more than the " +
                       std::to_string(kMaxPngBytes / 1000) + " KB a result carries: zoom into a smaller region");
  }
  int x = std::max(0, left), y = std::max(0, top);
  Json facts = {{"width", region->width}, {"height", region->height}, {"scale", 1.0}, {"screenWidth", pixels->width},
                {"screenHeight", pixels->height}, {"x", x}, {"y", y}};
  std::string text = "PNG of the region at (" + std::to_string(x) + ", " + std::to_string(y) + "), " +
                     std::to_string(region->width) + "x" + std::to_string(region->height) +
                     " pixels at the display's own resolution: pixel (px, py) is point (" + std::to_string(x) +
                     " + px, " + std::to_string(y) + " + py).";
  return imageResult(base64Encode(png), text, facts);
}

CallResult runObserve(Session& session, const ToolJob& job) {
  return observeResult(session, session.ask(job.request), intArg(job.arguments, "maxElements", kDefaultObserveElements));
}

}  // namespace tarnwick::mcp
