#pragma once
// Typing a text that no key of KWin's current layout types: the clipboard
// is saved, the text put there, Control+V pressed through fake input, and
// the saved contents written back byte for byte. The text counts as typed
// only when the paste went through: another client was served the text
// while it was ours to serve.

#include <cstdint>
#include <functional>
#include <string>

#include "companion/platform/kde/fake_input.h"
#include "companion/platform/wayland/display.h"
#include "companion/platform/wayland/pasteboard.h"

namespace tarnwick::kde {

// The paste path of typing, over the companion's own clipboard.
class ClipboardTyping {
 public:
  // The evdev code of the key that types "v" on the current layout.
  using KeyOfV = std::function<uint32_t()>;

  ClipboardTyping(wayland::WaylandPasteboard& pasteboard, FakeInput& input, wayland::WaylandDisplay& display,
                  KeyOfV keyOfV)
      : pasteboard_(pasteboard), input_(input), display_(display), keyOfV_(std::move(keyOfV)) {}

  // Whether the focused client took the text; the clipboard holds what it
  // held before on every path (or is left alone when it could not be read).
  bool type(const std::string& text);

 private:
  bool awaitServed(uint64_t before);

  wayland::WaylandPasteboard& pasteboard_;
  FakeInput& input_;
  wayland::WaylandDisplay& display_;
  KeyOfV keyOfV_;
};

}  // namespace tarnwick::kde
