#include "companion/platform/kde/fake_input.h"

#include <linux/input-event-codes.h>

#include "companion/platform/diagnostics.h"
#include "kde-fake-input-client-protocol.h"

namespace tarnwick::kde {
namespace {

// keyboard_key came with version 4; absolute motion with 3.
constexpr uint32_t kLeastVersion = 4;
// wl_pointer's axis numbers and button states, which fake input takes.
constexpr uint32_t kAxisVertical = 0, kAxisHorizontal = 1;

}  // namespace

std::unique_ptr<FakeInput> FakeInput::create(wayland::WaylandDisplay& display) {
  if (!display.offers("org_kde_kwin_fake_input")) return nullptr;
  auto* proxy = static_cast<org_kde_kwin_fake_input*>(display.bind(&org_kde_kwin_fake_input_interface, kLeastVersion));
  if (!proxy) return nullptr;
  if (display.boundVersion("org_kde_kwin_fake_input") < kLeastVersion) {
    log("org_kde_kwin_fake_input: KWin's version has no keys; not used");
    org_kde_kwin_fake_input_destroy(proxy);
    return nullptr;
  }
  org_kde_kwin_fake_input_authenticate(proxy, "Tarnwick Companion", "desktop automation for the host application");
  return std::unique_ptr<FakeInput>(new FakeInput(proxy));
}

FakeInput::~FakeInput() { org_kde_kwin_fake_input_destroy(proxy_); }

void FakeInput::key(uint32_t evdevCode, bool down) {
  org_kde_kwin_fake_input_keyboard_key(proxy_, evdevCode, down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
}

void FakeInput::moveTo(Point point) {
  org_kde_kwin_fake_input_pointer_motion_absolute(proxy_, wl_fixed_from_double(point.x), wl_fixed_from_double(point.y));
}

void FakeInput::button(uint32_t code, bool down) {
  org_kde_kwin_fake_input_button(proxy_, code, down ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
}

void FakeInput::scroll(double dx, double dy) {
  if (dy != 0) org_kde_kwin_fake_input_axis(proxy_, kAxisVertical, wl_fixed_from_double(dy));
  if (dx != 0) org_kde_kwin_fake_input_axis(proxy_, kAxisHorizontal, wl_fixed_from_double(dx));
}

}  // namespace tarnwick::kde
