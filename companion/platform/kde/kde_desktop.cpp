#include "companion/platform/kde/kde_desktop.h"

#include "companion/platform/diagnostics.h"

namespace tarnwick::kde {
namespace {

// How long clients are given to take up the fake devices KWin makes for
// a new fake-input client: events sent before that are lost.
constexpr uint64_t kDevicesSettleMicros = 150'000;

}  // namespace

std::unique_ptr<KdeDesktop> KdeDesktop::open() {
  std::unique_ptr<wayland::WaylandDisplay> display = wayland::WaylandDisplay::connect();
  if (!display) return nullptr;
  std::unique_ptr<KwinScripts> scripts = KwinScripts::open();
  if (!scripts) return nullptr;
  return std::unique_ptr<KdeDesktop>(new KdeDesktop(std::move(display), std::move(scripts)));
}

KdeDesktop::KdeDesktop(std::unique_ptr<wayland::WaylandDisplay> display, std::unique_ptr<KwinScripts> scripts)
    : display_(std::move(display)),
      scripts_(std::move(scripts)),
      input_(FakeInput::create(*display_)),
      snapshot_(scripts_.get()),
      windowServer_(snapshot_),
      workspace_(snapshot_),
      axWindows_(snapshot_, workspace_, input_ != nullptr),
      accessibility_(axWindows_),
      bus_(dbus::Bus::session()),
      layouts_(bus_.get()),
      events_(*display_, input_.get(), [this] { return layouts_.currentLayoutId(); }),
      pasteboard_(wayland::WaylandPasteboard::open()),
      shot_(bus_ ? std::make_unique<ScreenShot2>(*bus_) : nullptr),
      capture_(snapshot_, shot_.get()) {
  if (!input_) {
    log("KWin offers this program no org_kde_kwin_fake_input: install its grant (docs/linux.md, \"KDE Plasma\")");
  } else {
    display_->roundtrip();
    clock_.sleepMicros(kDevicesSettleMicros);
  }
  if (input_ && pasteboard_) {
    typing_ = std::make_unique<ClipboardTyping>(*pasteboard_, *input_, *display_, [this] { return events_.keyOfV(); });
    events_.typeByPaste(typing_.get());
  }
}

KdeDesktop::~KdeDesktop() { display_->roundtrip(); }

Platform KdeDesktop::platform() {
  Pasteboard& pasteboard = pasteboard_ ? static_cast<Pasteboard&>(*pasteboard_) : nothing_;
  return Platform{accessibility_, events_, windowServer_, workspace_, pasteboard, layouts_, capture_, clock_, process_};
}

}  // namespace tarnwick::kde
