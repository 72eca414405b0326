#include "companion/platform/wayland/outputs.h"

#include <algorithm>

namespace tarnwick::wayland {

Rect logicalFrameOf(const Output& output) {
  if (output.logical && output.logical->size.width > 0 && output.logical->size.height > 0) return *output.logical;
  // The odd transforms (90 and 270 degrees, flipped or not) turn the mode.
  bool turned = output.transform % 2 == 1;
  double scale = std::max(output.scale, 1);
  Size size = turned ? Size{output.mode.height, output.mode.width} : output.mode;
  return Rect{output.position, {size.width / scale, size.height / scale}};
}

double pixelsPerPoint(const Output& output) {
  bool turned = output.transform % 2 == 1;
  double pixels = turned ? output.mode.height : output.mode.width;
  if (!(output.frame.size.width > 0) || !(pixels > 0)) return 1;
  return pixels / output.frame.size.width;
}

Rect layoutBounds(const std::vector<Output>& outputs) {
  if (outputs.empty()) return Rect{{0, 0}, {1, 1}};
  const Rect& f = outputs[0].frame;
  double left = f.origin.x, top = f.origin.y, right = left + f.size.width, bottom = top + f.size.height;
  for (const Output& o : outputs) {
    left = std::min(left, o.frame.origin.x);
    top = std::min(top, o.frame.origin.y);
    right = std::max(right, o.frame.origin.x + o.frame.size.width);
    bottom = std::max(bottom, o.frame.origin.y + o.frame.size.height);
  }
  return Rect{{left, top}, {std::max(right - left, 1.0), std::max(bottom - top, 1.0)}};
}

const Output* firstOutput(const std::vector<Output>& outputs) {
  for (const Output& o : outputs)
    if (o.frame.origin == Point{0, 0}) return &o;
  for (const Output& o : outputs) {
    if (intersection(o.frame, Rect{{0, 0}, {1, 1}}).size.width > 0) return &o;
  }
  return outputs.empty() ? nullptr : &outputs[0];
}

Rect intersection(const Rect& a, const Rect& b) {
  double left = std::max(a.origin.x, b.origin.x), top = std::max(a.origin.y, b.origin.y);
  double right = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width);
  double bottom = std::min(a.origin.y + a.size.height, b.origin.y + b.size.height);
  if (right <= left || bottom <= top) return Rect{{left, top}, {0, 0}};
  return Rect{{left, top}, {right - left, bottom - top}};
}

std::vector<OutputPart> partsOn(const std::vector<Output>& outputs, const Rect& area) {
  std::vector<OutputPart> parts;
  for (const Output& o : outputs) {
    Rect part = intersection(o.frame, area);
    if (part.size.width > 0 && part.size.height > 0) parts.push_back({&o, part});
  }
  std::stable_sort(parts.begin(), parts.end(), [](const OutputPart& a, const OutputPart& b) {
    return a.area.size.width * a.area.size.height > b.area.size.width * b.area.size.height;
  });
  return parts;
}

}  // namespace tarnwick::wayland
