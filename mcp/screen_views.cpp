#include "mcp/screen_views.h"

#include <cmath>
#include <cstdio>

#include "common/base64.h"
#include "mcp/tool_results.h"

namespace tarnwick::mcp {
namespace {

// Each retry over the byte budget shrinks the image this much.
constexpr double kShrinkStep = 0.8;
constexpr int kShrinkTries = 8;

double number(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_number() ? it->get<double>() : 0;
}

std::string fixed(double value, int digits = 3) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", digits, value);
  std::string out = text;
  while (out.find('.') != std::string::npos && (out.back() == '0' || out.back() == '.')) {
    bool dot = out.back() == '.';
    out.pop_back();
    if (dot) break;
  }
  return out;
}

// The PNG of the pixels at the size, or smaller until it fits the budget.
std::string fittedPng(const Pixels& pixels, Size& size) {
  std::string png;
  for (int attempt = 0; attempt < kShrinkTries; ++attempt) {
    png = encodePng(scaleDown(pixels, size));
    if (png.size() <= kMaxPngBytes) break;
    size = {std::max(1, static_cast<int>(size.width * kShrinkStep)), std::max(1, static_cast<int>(size.height * kShrinkStep))};
  }
  return png;
}

// A control's box in the shot's pixels.
Json control(const Json& element, const View& view) {
  const Json frame = element.value("frame", Json::object());
  auto pixel = [&](double point, double origin) { return std::lround((point - origin) / view.scale); };
  Json out = {{"ref", element.value("ref", "")}, {"role", element.value("role", "")}};
  std::string name = element.value("title", "");
  if (name.empty()) name = element.value("label", "");
  if (!name.empty()) out["name"] = name;
  out["x"] = pixel(number(frame, "x"), view.originX);
  out["y"] = pixel(number(frame, "y"), view.originY);
  out["width"] = std::lround(number(frame, "w") / view.scale);
  out["height"] = std::lround(number(frame, "h") / view.scale);
  return out;
}

std::string controlLine(const Json& c) {
  std::string line = c["ref"].get<std::string>() + " " + c["role"].get<std::string>();
  if (c.contains("name")) line += " \"" + c["name"].get<std::string>() + "\"";
  return line + " at " + c["x"].dump() + "," + c["y"].dump() + " size " + c["width"].dump() + "x" + c["height"].dump();
}

}  // namespace

std::optional<Shot> prepareShot(const Answer& capture, const SizeLimits& limits, std::string& error) {
  const Json& result = capture.result;
  Shot shot;
  Size source{static_cast<int>(number(result, "width")), static_cast<int>(number(result, "height"))};
  if (capture.base64.empty() || source.width < 1 || source.height < 1) {
    error = "the companion's capture carried no image";
    return std::nullopt;
  }
  shot.screenWidth = source.width;
  shot.screenHeight = source.height;
  if (result.contains("bounds")) {
    const Json& bounds = result["bounds"];
    shot.view.originX = number(bounds, "x");
    shot.view.originY = number(bounds, "y");
    shot.screenWidth = number(bounds, "width");
    shot.screenHeight = number(bounds, "height");
    shot.facts["windowId"] = result.value("windowId", Json());
    shot.facts["bounds"] = bounds;
  }
  shot.size = fitSize(source, limits);
  if (shot.size == source && capture.base64.size() / 4 * 3 <= kMaxPngBytes) {
    shot.base64 = capture.base64;  // as the companion made it: nothing to do
  } else {
    std::optional<std::string> file = base64DecodeStrict(capture.base64);
    std::optional<Pixels> pixels = file ? decodePng(*file) : std::nullopt;
    if (!pixels) {
      error = "the companion's capture could not be decoded";
      return std::nullopt;
    }
    shot.base64 = base64Encode(fittedPng(*pixels, shot.size));
  }
  shot.view.scale = shot.screenWidth / shot.size.width;
  shot.facts["width"] = shot.size.width;
  shot.facts["height"] = shot.size.height;
  shot.facts["scale"] = shot.view.scale;
  shot.facts["screenWidth"] = shot.screenWidth;
  shot.facts["screenHeight"] = shot.screenHeight;
  return shot;
}

std::string describeShot(const Shot& shot) {
  std::string what = shot.facts.contains("windowId") ? "window " + shot.facts["windowId"].dump() : "the first display";
  return "PNG screenshot of " + what + ", " + std::to_string(shot.size.width) + "x" + std::to_string(shot.size.height) +
         " pixels; scale " + fixed(shot.view.scale) + " screen points per pixel (screen " + fixed(shot.screenWidth, 1) +
         "x" + fixed(shot.screenHeight, 1) + " points). With coordinateSpace \"screenshot\", pixel (x, y) is point (" +
         (shot.view.originX != 0 || shot.view.originY != 0 ? fixed(shot.view.originX, 1) + " + " : "") + "x * " +
         fixed(shot.view.scale) + ", " + (shot.view.originX != 0 || shot.view.originY != 0 ? fixed(shot.view.originY, 1) + " + " : "") +
         "y * " + fixed(shot.view.scale) + ").";
}

CallResult observeResult(Session& session, const Answer& capture, int maxElements, const std::string& lead,
                         const Json& extra) {
  if (!capture.ok()) return errorResult(lead + capture.error);
  std::string error;
  std::optional<Shot> shot = prepareShot(capture, SizeLimits{}, error);
  if (!shot) return errorResult(lead + error);
  session.view = shot->view;
  Answer tree = session.ask({"ax-tree", {{"maxElements", 400}}});
  Json structured = shot->facts;
  for (auto& [key, value] : extra.items()) structured[key] = value;
  Json elements = Json::array();
  std::string text = lead + describeShot(*shot);
  size_t listed = 0, total = 0;
  if (!tree.ok()) {
    text += "\nThe controls could not be read: " + tree.error;
  } else if (tree.result.value("status", "") != "ok") {
    text += "\nThe controls could not be read: " + tree.result.value("reason", "unavailable");
  } else {
    const Json& all = tree.result["elements"];
    total = all.size();
    for (const Json& element : all) {
      if (listed == static_cast<size_t>(maxElements)) break;
      elements.push_back(control(element, shot->view));
      ++listed;
    }
    if (tree.result.contains("app")) structured["app"] = tree.result["app"].value("name", "");
    if (tree.result.contains("windowTitle")) structured["windowTitle"] = tree.result["windowTitle"];
    text += "\n" + std::to_string(listed) + " controls of the front window (boxes in screenshot pixels):";
    for (const Json& c : elements) text += "\n" + controlLine(c);
  }
  size_t omitted = total - listed;
  bool cut = tree.ok() && tree.result.value("truncated", false);
  if (omitted > 0 || cut) {
    structured["omitted"] = omitted;
    text += "\n" + std::to_string(omitted) + " more controls were left out" + (cut ? " (and the walk stopped at its limits)" : "") +
            "; pass a larger maxElements (up to 400), or use find_element or ui_tree to narrow the search.";
  }
  structured["elements"] = std::move(elements);
  return imageResult(std::move(shot->base64), text, std::move(structured));
}

}  // namespace tarnwick::mcp
