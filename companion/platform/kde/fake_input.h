#pragma once
// KWin's fake input, which the companion keeps for its whole life: keys by
// evdev code (KWin types them on its own current keymap), absolute pointer
// motion, buttons and axes. KWin advertises it only to a client its grant
// names, and takes requests only after `authenticate`.

#include <cstdint>
#include <memory>

#include "companion/platform/geometry.h"
#include "companion/platform/wayland/display.h"

struct org_kde_kwin_fake_input;

namespace tarnwick::kde {

// One org_kde_kwin_fake_input, authenticated.
class FakeInput {
 public:
  // Nothing when KWin does not offer fake input to this client (no grant)
  // or offers a version without keys or absolute motion.
  static std::unique_ptr<FakeInput> create(wayland::WaylandDisplay& display);
  ~FakeInput();
  FakeInput(const FakeInput&) = delete;
  FakeInput& operator=(const FakeInput&) = delete;

  // A key by its Linux input event code.
  void key(uint32_t evdevCode, bool down);
  // Moves to a point of the global layout (KWin's logical coordinates).
  void moveTo(Point point);
  void button(uint32_t code, bool down);
  // Scrolls by pixels on one axis; positive values scroll down and right.
  void scroll(double dx, double dy);

 private:
  explicit FakeInput(org_kde_kwin_fake_input* proxy) : proxy_(proxy) {}

  org_kde_kwin_fake_input* proxy_;
};

}  // namespace tarnwick::kde
