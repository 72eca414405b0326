// Loading a scene into a simulated desktop.

#include <algorithm>

#include "companion/platform/sim/sim_desktop.h"
#include "companion/platform/sim/sim_pixels.h"

namespace tarnwick::sim {

// Reads the parts of a scene into a desktop.
class SceneLoader {
 public:
  SceneLoader(SimDesktop& d, const std::string& baseDir) : d_(d), baseDir_(baseDir) {}

  bool load(const Json& scene) {
    const Json& process = scene.value("process", Json::object());
    d_.pid_ = process.value("pid", 4242);
    d_.parentPid_ = process.value("parentPid", 4241);
    d_.trusted_ = scene.value("trusted", true);
    d_.promptGrants_ = scene.value("promptGrants", false);
    d_.captureAccess_ = scene.value("screenCaptureAccess", true);
    d_.captureRequestGrants_ = scene.value("screenCaptureRequestGrants", false);
    d_.eventSource_ = scene.value("eventSource", true);
    d_.eventCreationsLeft_ = scene.value("eventCreationsBeforeFailure", int64_t{-1});
    d_.eventsTakenLeft_ = scene.value("eventsTakenBeforeLoss", int64_t{-1});
    d_.wallClockStartMs_ = scene.value("wallClockMs", d_.wallClockStartMs_);
    for (const Json& app : scene.value("applications", Json::array())) loadApplication(app);
    if (scene.contains("frontmost") && scene["frontmost"].is_number_integer()) d_.frontmost_ = scene["frontmost"].get<int32_t>();
    if (scene.value("windowListUnavailable", false)) d_.windows_.reset();
    else d_.windows_ = scene.value("windows", Json::array());
    loadPasteboard(scene);
    loadInputSources(scene.value("inputSources", Json::object()));
    const Json history = scene.value("inputHistory", Json::object());
    for (const auto& [type, value] : history.items()) {
      d_.inputHistory_[std::stoi(type)] = value;
    }
    if (!loadCapture(scene)) return false;
    d_.hitTargets_ = scene.value("hitTargets", Json::array()).get<std::vector<Json>>();
    d_.reactions_ = scene.value("reactions", Json::array()).get<std::vector<Json>>();
    d_.scheduled_ = scene.value("scheduled", Json::array()).get<std::vector<Json>>();
    std::stable_sort(d_.scheduled_.begin(), d_.scheduled_.end(),
                     [](const Json& a, const Json& b) { return a.value("at", 0.0) < b.value("at", 0.0); });
    d_.systemWide_ = d_.tree_.build({{"id", "system-wide"}, {"attributes", {{"AXRole", "AXSystemWide"}}}}, 0);
    return d_.tree_.resolveReferences(error);
  }

  std::string error;

 private:
  // Optional texts are taken only when they are strings, so a null in the scene leaves the fact
  // unset, just as a missing key does.
  void loadApplication(const Json& desc) {
    SimApplication app;
    RunningApplication& f = app.facts;
    f.processIdentifier = desc.value("pid", 0);
    if (desc.contains("name") && desc["name"].is_string()) f.localizedName = desc["name"].get<std::string>();
    if (desc.contains("bundleId") && desc["bundleId"].is_string()) f.bundleIdentifier = desc["bundleId"].get<std::string>();
    if (desc.contains("bundlePath") && desc["bundlePath"].is_string()) f.bundlePath = desc["bundlePath"].get<std::string>();
    f.active = desc.value("active", false);
    f.hidden = desc.value("hidden", false);
    f.terminated = desc.value("terminated", false);
    f.activationPolicy = desc.value("activationPolicy", kActivationPolicyRegular);
    if (desc.contains("bundleInfo")) app.bundleInfo = desc["bundleInfo"];
    app.activationRefused = desc.value("activationRefused", false);
    // Works on a copy so that defaults can be filled in: an application with no "element" still
    // gets one with the role AXApplication, and a role given by the scene is kept.
    Json element = desc.value("element", Json::object());
    if (!element.contains("attributes")) element["attributes"] = Json::object();
    if (!element["attributes"].contains("AXRole")) element["attributes"]["AXRole"] = "AXApplication";
    // Must come before the push below, since f refers into app, which is moved from there.
    app.element = d_.tree_.build(element, f.processIdentifier);
    d_.applications_.push_back(std::move(app));
  }

  void loadPasteboard(const Json& scene) {
    // An explicit null means the pasteboard is unavailable, while a missing key means it is empty.
    // The loop below then runs zero times, as a JSON null iterates like an empty list.
    if (scene.contains("pasteboard") && scene["pasteboard"].is_null()) d_.pasteboardAvailable_ = false;
    for (const Json& item : scene.value("pasteboard", Json::array())) {
      std::vector<SimPasteboardEntry> entries;
      for (const Json& e : item) {
        // Without "data" the type is still listed, but reading it gives nothing.
        SimPasteboardEntry entry{e.value("type", std::string()), std::nullopt};
        if (e.contains("data")) entry.data = e["data"].get<std::string>();
        entries.push_back(std::move(entry));
      }
      d_.pasteboard_.push_back(std::move(entries));
    }
    d_.setStringFails_ = scene.value("pasteboardSetStringFails", false);
    d_.writeObjectsFails_ = scene.value("pasteboardWriteFails", false);
  }

  void loadInputSources(const Json& desc) {
    for (const Json& s : desc.value("sources", Json::array())) {
      SimInputSource source;
      if (s.contains("id") && s["id"].is_string()) source.id = s["id"].get<std::string>();
      // Left unset unless the scene says true or false, so "unknown" remains a third answer for
      // isAsciiCapable.
      if (s.contains("asciiCapable") && s["asciiCapable"].is_boolean()) source.asciiCapable = s["asciiCapable"].get<bool>();
      source.enabled = s.value("enabled", true);
      source.selectStatus = s.value("selectStatus", 0);
      if (s.contains("activates") && s["activates"].is_string()) source.activates = s["activates"].get<std::string>();
      d_.inputSources_.push_back(std::move(source));
    }
    // Need not match a listed source; copyCurrentKeyboardInputSource has a separate key form for
    // that case.
    if (desc.contains("current") && desc["current"].is_string()) d_.currentSource_ = desc["current"].get<std::string>();
  }

  // Stops at the first image that cannot be made, with error already set by makePixels.
  bool loadCapture(const Json& scene) {
    for (const Json& s : scene.value("displays", Json::array())) {
      Display display{s.value("id", 1u), s.value("width", 0), s.value("height", 0)};
      std::optional<Image> pixels = makePixels(s.value("pixels", Json()), display.width, display.height, baseDir_, error);
      if (!pixels) return false;
      d_.displays_.push_back(display);
      // Display sizes are already in pixels, hence the scale of 1.
      d_.displayPixels_[display.displayID] = SimSurface{std::move(*pixels), 1};
    }
    for (const Json& s : scene.value("shareableWindows", Json::array())) {
      // The frame is x, y, width and height in points; the scale turns its size into pixels.
      std::vector<double> f = s.value("frame", std::vector<double>{0, 0, 0, 0});
      ShareableWindow window{s.value("windowId", 0u), Rect{{f[0], f[1]}, {f[2], f[3]}}};
      float scale = s.value("pointPixelScale", 1.0f);
      // A 3 x 2 frame at scale 2 needs 6 x 4 pixels. The lower bound of 1 keeps a window with an
      // empty frame from having an empty image.
      int w = std::max(1, static_cast<int>(f[2] * scale));
      int h = std::max(1, static_cast<int>(f[3] * scale));
      std::optional<Image> pixels = makePixels(s.value("pixels", Json()), w, h, baseDir_, error);
      if (!pixels) return false;
      d_.shareableWindows_.push_back(window);
      d_.windowPixels_[window.windowID] = SimSurface{std::move(*pixels), scale};
    }
    const Json& errors = scene.value("captureErrors", Json::object());
    if (errors.contains("content")) d_.contentError_ = errors["content"].get<std::string>();
    if (errors.contains("image")) d_.imageError_ = errors["image"].get<std::string>();
    d_.captureNeverAnswers_ = scene.value("captureNeverAnswers", false);
    return true;
  }

  SimDesktop& d_;
  std::string baseDir_;
};

// Returns either a fully loaded desktop or null; a partly filled one is destroyed here and never
// reaches the caller. On success error is left empty.
std::unique_ptr<SimDesktop> SimDesktop::load(const Json& scene, const std::string& baseDir, std::string& error) {
  // Checked first because value() throws on anything but an object, and this gives a plainer
  // message.
  if (!scene.is_object()) {
    error = "a scene is a JSON object";
    return nullptr;
  }
  auto desktop = std::make_unique<SimDesktop>();
  SceneLoader loader(*desktop, baseDir);
  bool ok = false;
  try {
    ok = loader.load(scene);
    error = loader.error;
  } catch (const Json::exception& e) {
    // Type errors from anywhere in the loader end up here, so its methods can read values without
    // checking each one. For "applications": 5 the loop visits the number itself, and reading a
    // key from it throws.
    error = std::string("malformed scene: ") + e.what();
  }
  if (!ok) return nullptr;
  return desktop;
}

// One desktop stands behind all nine services, so what is done through one, such as posting a key,
// can change what another reports.
Platform SimDesktop::platform() {
  return Platform{*this, *this, *this, *this, *this, *this, *this, *this, *this};
}

}  // namespace tarnwick::sim
