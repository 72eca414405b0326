#pragma once
// Synthesised input on KWin through its fake input: key strokes by key code
// with modifier flags, text on the keys of KWin's current layout, clicks,
// drags and pixel scrolling at absolute positions. Every key and button
// pressed is tracked, so that none stays held after a request or at exit.
// A character counts as typed once KWin has taken its keys (a round trip);
// one that no key of the layout types goes through the clipboard when a
// paste path is given, and counts only when the paste went through.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "companion/platform/events.h"
#include "companion/platform/kde/clipboard_typing.h"
#include "companion/platform/kde/fake_input.h"
#include "companion/platform/linux/held_input.h"
#include "companion/platform/wayland/display.h"
#include "companion/platform/wayland/keymap.h"

namespace tarnwick::kde {

// The event services over FakeInput; without it no event can be created.
class KdeEvents : public Events {
 public:
  // The current layout's identifier ("us", "de", "us(dvorak)").
  using LayoutId = std::function<std::string()>;

  KdeEvents(wayland::WaylandDisplay& display, FakeInput* input, LayoutId layoutId = {})
      : display_(display), input_(input), layoutId_(std::move(layoutId)) {}
  ~KdeEvents() override;

  std::shared_ptr<EventSource> createSource(int stateId) override;
  std::optional<Event> createKeyboardEvent(const EventSource& source, uint16_t keyCode, bool keyDown) override;
  std::optional<Event> createMouseEvent(const EventSource& source, int type, Point position, int button) override;
  std::optional<Event> createScrollWheelEvent(const EventSource& source, int units, int wheelCount, int32_t wheel1,
                                              int32_t wheel2) override;
  void post(int tap, const Event& event) override;
  bool lastTextDelivered() const override { return textDelivered_; }
  // A bounded round trip: KWin has then handled every request sent.
  bool confirmPosted() override;
  // Not known: fake input tells a client nothing of others' input.
  double secondsSinceLastEventType(int stateId, int eventType) override;
  void releaseHeld() override;
  // Characters without a key go through this from now on (null: none).
  void typeByPaste(ClipboardTyping* typing) { typing_ = typing; }
  // The evdev code of the key that types "v" on the current layout.
  uint32_t keyOfV();

 private:
  void postText(const Event& event);
  void postButton(const Event& event, bool down);
  void postScroll(const Event& event);
  linux::HeldInput::Send sendKey();
  const wayland::Keymap* keymap();

  wayland::WaylandDisplay& display_;
  FakeInput* input_;
  LayoutId layoutId_;
  ClipboardTyping* typing_ = nullptr;
  std::unique_ptr<wayland::Keymap> keymap_;
  std::string keymapLayout_;
  bool textDelivered_ = true;
  linux::HeldInput held_{linux::KeyNumbering::Evdev};  // keys by event code, Linux buttons
};

}  // namespace tarnwick::kde
