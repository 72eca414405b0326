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
constexpr size_t kMaxSurfacesKept = 256;

bool near(double a, double b) { return std::fabs(a - b) <= kFrameTolerance; }

bool framesAgree(const Rect& a, const Rect& b) {
  return near(a.origin.x, b.origin.x) && near(a.origin.y, b.origin.y) && near(a.size.width, b.size.width) &&
         near(a.size.height, b.size.height);
}

bool sizesAgree(const Size& a, const Size& b) { return near(a.width, b.width) && near(a.height, b.height); }

Size times(const Size& s, double scale) { return {s.width * scale, s.height * scale}; }
Rect times(const Rect& r, double scale) { return {{r.origin.x * scale, r.origin.y * scale}, times(r.size, scale)}; }

Rect united(const Rect& a, const Rect& b) {
  double left = std::min(a.origin.x, b.origin.x), top = std::min(a.origin.y, b.origin.y);
  double right = std::max(a.origin.x + a.size.width, b.origin.x + b.size.width);
  double bottom = std::max(a.origin.y + a.size.height, b.origin.y + b.size.height);
  return {{left, top}, {right - left, bottom - top}};
}

// Whether `inner` lies inside `outer`, give or take the tolerance.
bool within(const Rect& inner, const Rect& outer) {
  return inner.origin.x >= outer.origin.x - kFrameTolerance && inner.origin.y >= outer.origin.y - kFrameTolerance &&
         inner.origin.x + inner.size.width <= outer.origin.x + outer.size.width + kFrameTolerance &&
         inner.origin.y + inner.size.height <= outer.origin.y + outer.size.height + kFrameTolerance;
}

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
  if (frame.value) {
    narrow([&](const DesktopWindow& w) {
      Size size = times(frame.value->size, w.scale);
      return sizesAgree(w.content.size, size) || sizesAgree(w.frame.size, size);
    });
  }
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

std::optional<AtspiAccessibility::Placement> AtspiAccessibility::originOf(const ObjectRef& window, int t) {
  auto known = origins_.find(window);
  if (known != origins_.end()) return known->second;
  std::optional<Placement> origin = placeWindow(window, t);
  // Asked again for every element of the window: what the window system
  // said once stands for the request.
  origins_[window] = origin;
  return origin;
}

std::optional<AtspiAccessibility::Placement> AtspiAccessibility::placeWindow(const ObjectRef& window, int t) {
  AxResult<Rect> reported = objects()->extents(window, t);
  if (!reported.value || !placed(*reported.value)) return std::nullopt;
  std::optional<DesktopWindow> shown = desktopWindowFor(window, t);
  if (!shown) return std::nullopt;
  const double scale = shown->scale;
  // The window system centres a surface smaller than its area and lets a
  // larger one (an application that refused a size) run over.
  Rect surface = times(surfaceInside(window, *reported.value, shown->clientDecorated, t), scale);
  // A window the size of its frame reports from that frame: GTK 4 places
  // its widgets in its window geometry, inside its shadow, and that is the
  // frame GNOME gives (GTK 3 reports from its whole surface, the buffer).
  if (sizesAgree(surface.size, shown->frame.size) && !sizesAgree(surface.size, shown->content.size))
    return Placement{{shown->frame.origin.x - surface.origin.x, shown->frame.origin.y - surface.origin.y}, scale};
  auto start = [](double area, double size) { return std::max(0.0, std::trunc((area - size) / 2)); };
  Point onScreen{shown->content.origin.x + start(shown->content.size.width, surface.size.width),
                 shown->content.origin.y + start(shown->content.size.height, surface.size.height)};
  return Placement{{onScreen.x - surface.origin.x, onScreen.y - surface.origin.y}, scale};
}

Rect AtspiAccessibility::surfaceInside(const ObjectRef& window, const Rect& reported, bool clientDecorated, int t) {
  // Decorations the window system draws leave the surface to the toolkit's
  // contents, with no shadow.
  if (!clientDecorated) return reported;
  auto known = surfaces_.find(window);
  if (known != surfaces_.end() && known->second.reported == reported.size) return known->second.inside;
  // The window's parts (header bar, contents) cover the surface and stop
  // at the shadow: together they are the surface.
  Objects* o = objects();
  std::optional<Rect> parts;
  for (const ObjectRef& child : o->children(window, t).value.value_or(std::vector<ObjectRef>{})) {
    AxResult<Rect> part = child.null() ? AxResult<Rect>{} : o->extents(child, t);
    if (!part.value || !placed(*part.value) || part.value->size.width <= 0 || part.value->size.height <= 0) continue;
    parts = parts ? united(*parts, *part.value) : *part.value;
  }
  Rect inside = parts && within(*parts, reported) ? *parts : reported;
  if (surfaces_.size() >= kMaxSurfacesKept) surfaces_.clear();
  surfaces_[window] = {reported.size, inside};
  return inside;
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
  std::optional<Placement> placement = window ? originOf(*window, t) : std::nullopt;
  if (!placement) return {kAXErrorNoValue, std::nullopt};
  Rect r = times(*frame.value, placement->scale);
  r.origin.x += placement->origin.x;
  r.origin.y += placement->origin.y;
  return {kAXErrorSuccess, r};
}

}  // namespace tarnwick::atspi
