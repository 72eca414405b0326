// Where accessible objects are on screen: which shown window an AT-SPI
// window is, and, where toolkits report positions relative to their own
// window (Wayland), the window's origin that turns them into screen
// positions.

#include <algorithm>
#include <cmath>

#include "companion/platform/atspi/atspi_accessibility.h"

namespace tarnwick::atspi {
namespace {

constexpr double kFrameTolerance = 2;
constexpr size_t kMaxShadowsKept = 256;

bool near(double a, double b) { return std::fabs(a - b) <= kFrameTolerance; }

bool framesAgree(const Rect& a, const Rect& b) {
  return near(a.origin.x, b.origin.x) && near(a.origin.y, b.origin.y) && near(a.size.width, b.size.width) &&
         near(a.size.height, b.size.height);
}

bool sizesAgree(const Size& a, const Size& b) { return near(a.width, b.width) && near(a.height, b.height); }

}  // namespace

std::optional<size_t> AtspiAccessibility::shownIndex(const ObjectRef& window, int32_t pid,
                                                     const std::vector<DesktopWindow>& shown, int t) {
  Objects* o = objects();
  AxResult<Rect> frame = o->extents(window, t);
  if (!windows_.windowRelativePositions()) {
    for (size_t i = 0; frame.value && i < shown.size(); ++i) {
      if (shown[i].pid == pid && framesAgree(shown[i].frame, *frame.value)) return i;
    }
    return std::nullopt;
  }
  // Every window reports the same position here: its owner, then its title,
  // then its size tell it apart. A test that leaves none is passed over.
  std::vector<size_t> candidates;
  for (size_t i = 0; i < shown.size(); ++i) {
    if (shown[i].pid == pid) candidates.push_back(i);
  }
  auto narrow = [&](auto keep) {
    std::vector<size_t> kept;
    std::copy_if(candidates.begin(), candidates.end(), std::back_inserter(kept), [&](size_t i) { return keep(shown[i]); });
    if (!kept.empty()) candidates = std::move(kept);
  };
  AxResult<std::string> name = o->name(window, t);
  if (name.value && !name.value->empty()) narrow([&](const DesktopWindow& w) { return w.title == *name.value; });
  if (frame.value) narrow([&](const DesktopWindow& w) { return sizesAgree(w.content.size, frame.value->size); });
  if (candidates.size() != 1) return std::nullopt;
  return candidates.front();
}

std::optional<DesktopWindow> AtspiAccessibility::desktopWindowFor(const ObjectRef& window, int t) {
  std::optional<int32_t> pid = pidOf(window.bus);
  if (!pid) return std::nullopt;
  std::vector<DesktopWindow> shown = windows_.frontFirst();
  std::optional<size_t> index = shownIndex(window, *pid, shown, t);
  if (!index) return std::nullopt;
  return shown[*index];
}

std::optional<ObjectRef> AtspiAccessibility::windowShownAs(const ObjectRef& app, const DesktopWindow& shown, int t) {
  std::vector<DesktopWindow> all = windows_.frontFirst();
  for (const ObjectRef& window : windowsOf(app, shown.pid, t)) {
    std::optional<size_t> index = shownIndex(window, shown.pid, all, t);
    if (index && all[*index].id == shown.id) return window;
  }
  return std::nullopt;
}

std::optional<Point> AtspiAccessibility::originOf(const ObjectRef& window, int t) {
  AxResult<Rect> reported = objects()->extents(window, t);
  if (!reported.value || !placed(*reported.value)) return std::nullopt;
  std::optional<DesktopWindow> shown = desktopWindowFor(window, t);
  if (!shown) return std::nullopt;
  // The content's corner on screen is the same point as the content's
  // corner in what the toolkit reports.
  Point shadow = shadowOffset(window, *reported.value, shown->content, t);
  return Point{shown->content.origin.x - reported.value->origin.x - shadow.x,
               shown->content.origin.y - reported.value->origin.y - shadow.y};
}

Point AtspiAccessibility::shadowOffset(const ObjectRef& window, const Rect& reported, const Rect& content, int t) {
  double spareX = reported.size.width - content.size.width;
  double spareY = reported.size.height - content.size.height;
  if (spareX <= kFrameTolerance && spareY <= kFrameTolerance) return {};
  auto known = shadows_.find(window);
  if (known != shadows_.end() && known->second.reported == reported.size && known->second.content == content.size) {
    return known->second.offset;
  }
  // The window's parts cover its content and stop at the shadow: where the
  // first of them starts, the content starts. Without parts, the shadow is
  // taken as even on both sides.
  Objects* o = objects();
  std::optional<Point> corner;
  for (const ObjectRef& child : o->children(window, t).value.value_or(std::vector<ObjectRef>{})) {
    AxResult<Rect> part = child.null() ? AxResult<Rect>{} : o->extents(child, t);
    if (!part.value || !placed(*part.value) || part.value->size.width <= 0 || part.value->size.height <= 0) continue;
    Point at{part.value->origin.x - reported.origin.x, part.value->origin.y - reported.origin.y};
    corner = corner ? Point{std::min(corner->x, at.x), std::min(corner->y, at.y)} : at;
  }
  Point offset{std::max(spareX, 0.0) / 2, std::max(spareY, 0.0) / 2};
  if (corner && corner->x >= 0 && corner->x <= spareX + kFrameTolerance) offset.x = corner->x;
  if (corner && corner->y >= 0 && corner->y <= spareY + kFrameTolerance) offset.y = corner->y;
  if (shadows_.size() >= kMaxShadowsKept) shadows_.clear();
  shadows_[window] = {reported.size, content.size, offset};
  return offset;
}

AxResult<Rect> AtspiAccessibility::screenFrame(const ObjectRef& object, int t) {
  AxResult<Rect> frame = objects()->extents(object, t);
  if (!windows_.windowRelativePositions() || !frame.value || !placed(*frame.value)) return frame;
  std::optional<ObjectRef> window = windowOf(object, t);
  if (window && *window == object) {
    // A window is where the desktop shows it, title bar and borders
    // included, as on X11.
    std::optional<DesktopWindow> shown = desktopWindowFor(object, t);
    if (!shown) return {kAXErrorNoValue, std::nullopt};
    return {kAXErrorSuccess, shown->frame};
  }
  std::optional<Point> origin = window ? originOf(*window, t) : std::nullopt;
  if (!origin) return {kAXErrorNoValue, std::nullopt};
  Rect r = *frame.value;
  r.origin.x += origin->x;
  r.origin.y += origin->y;
  return {kAXErrorSuccess, r};
}

}  // namespace tarnwick::atspi
