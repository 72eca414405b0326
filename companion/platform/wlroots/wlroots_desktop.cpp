#include "companion/platform/wlroots/wlroots_desktop.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace tarnwick::wlroots {
namespace {

// How long clients are given to take up a new keyboard and pointer: the
// seat announces them, and each client binds its own keyboard and pointer
// objects only then; events sent before that are lost.
constexpr uint64_t kDevicesSettleMicros = 150'000;

// The layouts the desktop's keyboard is configured with, as wlroots
// compositors read them from the environment; "us" when none is named.
std::vector<std::string> configuredLayouts() {
  const char* layouts = std::getenv("XKB_DEFAULT_LAYOUT");
  const char* variants = std::getenv("XKB_DEFAULT_VARIANT");
  std::vector<std::string> ids;
  std::string layoutList = layouts && *layouts ? layouts : "us";
  std::string variantList = variants ? variants : "";
  size_t l = 0, v = 0;
  while (l <= layoutList.size() && ids.size() < wayland::kMostGroups) {
    size_t lEnd = layoutList.find(',', l), vEnd = variantList.find(',', v);
    std::string layout = layoutList.substr(l, lEnd == std::string::npos ? std::string::npos : lEnd - l);
    std::string variant = v <= variantList.size()
                              ? variantList.substr(v, vEnd == std::string::npos ? std::string::npos : vEnd - v)
                              : "";
    if (!layout.empty()) ids.push_back(variant.empty() ? layout : layout + "(" + variant + ")");
    if (lEnd == std::string::npos) break;
    l = lEnd + 1;
    v = vEnd == std::string::npos ? variantList.size() + 1 : vEnd + 1;
  }
  if (ids.empty()) ids.push_back("us");
  return ids;
}

}  // namespace

std::unique_ptr<WlrootsDesktop> WlrootsDesktop::open() {
  std::unique_ptr<wayland::WaylandDisplay> display = wayland::WaylandDisplay::connect();
  if (!display) return nullptr;
  return std::unique_ptr<WlrootsDesktop>(new WlrootsDesktop(std::move(display)));
}

WlrootsDesktop::WlrootsDesktop(std::unique_ptr<wayland::WaylandDisplay> display)
    : display_(std::move(display)),
      keyboard_(wayland::Keyboard::create(*display_, configuredLayouts())),
      pointer_(wayland::VirtualPointer::create(*display_)),
      screencopy_(wayland::Screencopy::create(*display_)),
      snapshot_(ipc_, &changes_),
      windowServer_(snapshot_),
      workspace_(ipc_, snapshot_),
      axWindows_(ipc_, snapshot_, workspace_, keyboard_ && pointer_),
      captureWindows_(snapshot_),
      accessibility_(axWindows_),
      events_(*display_, keyboard_.get(), pointer_.get()),
      capture_(*display_, screencopy_.get(), &captureWindows_),
      inputSources_(*display_, keyboard_.get()),
      pasteboard_(wayland::WaylandPasteboard::open()) {
  if (keyboard_ || pointer_) {
    display_->roundtrip();
    clock_.sleepMicros(kDevicesSettleMicros);
  }
  if (!ipc_.ask(SwayMessage::GetVersion)) {
    toplevels_ = ForeignToplevels::create(*display_);
    if (toplevels_) toplevelWindows_ = std::make_unique<ForeignToplevelWindowServer>(*toplevels_);
  }
  events_.setStrokeHandler(
      [this](uint16_t keyCode, uint64_t flags) { return accessibility_.takeGoToFolderStroke(keyCode, flags); });
}

WlrootsDesktop::~WlrootsDesktop() {
  // The compositor handles the last events before the devices they came
  // from go away.
  display_->roundtrip();
}

Platform WlrootsDesktop::platform() {
  Pasteboard& pasteboard = pasteboard_ ? static_cast<Pasteboard&>(*pasteboard_) : nothing_;
  WindowServer& windows = toplevelWindows_ ? static_cast<WindowServer&>(*toplevelWindows_) : windowServer_;
  return Platform{accessibility_, events_, windows, workspace_, pasteboard, inputSources_, capture_, clock_, process_};
}

}  // namespace tarnwick::wlroots
