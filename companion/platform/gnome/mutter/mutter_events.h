#pragma once
// Synthesised input on GNOME through mutter's remote-desktop session: key
// strokes by key code with modifier flags, clicks, drags and pixel
// scrolling at absolute positions over the screen-cast stream (the primary
// monitor, whose origin is taken as the screen's). Text
// carried by key events is typed with the current layout's keys where it
// has them and committed through the shell's input method otherwise.
// Every key and button pressed is tracked, so that none stays held.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "companion/platform/events.h"
#include "companion/platform/linux/held_input.h"
#include "companion/platform/gnome/mutter/key_mapping.h"
#include "companion/platform/gnome/mutter/mutter_session.h"
#include "companion/platform/wayland/keymap.h"

namespace tarnwick::mutter {

// The event services over a MutterSession.
class MutterEvents : public Events {
 public:
  // The current layout's identifier ("us", "de+nodeadkeys", "us(dvorak)").
  using LayoutId = std::function<std::string()>;
  // Commits text to the focused text input; true only when it reached one.
  using CommitText = std::function<bool(const std::string&)>;

  // Without a layout function the layout is "us"; without a commit
  // function, text no key types is not delivered.
  MutterEvents(MutterSession& session, LayoutId layoutId = {}, CommitText commitText = {});
  ~MutterEvents() override;

  // Nothing when no session runs and none can be made.
  std::shared_ptr<EventSource> createSource(int stateId) override;
  std::optional<Event> createKeyboardEvent(const EventSource& source, uint16_t keyCode, bool keyDown) override;
  // Mouse and scroll events: nothing while the pointer cannot be placed.
  std::optional<Event> createMouseEvent(const EventSource& source, int type, Point position, int button) override;
  std::optional<Event> createScrollWheelEvent(const EventSource& source, int units, int wheelCount, int32_t wheel1,
                                              int32_t wheel2) override;
  void post(int tap, const Event& event) override;
  bool lastTextDelivered() const override { return textDelivered_; }
  // Every call is answered by mutter: true when each one since the last
  // confirmation was taken.
  bool confirmPosted() override;
  // The same for every event type: seconds since someone else's input as
  // othersInputAgo reads mutter's idle monitor against this object's
  // record of what it posted; not a number when that cannot be known.
  double secondsSinceLastEventType(int stateId, int eventType) override;
  void releaseHeld() override;

  // The desktop's own answer to a key stroke, tried before its keys are sent.
  using StrokeHandler = linux::HeldInput::StrokeHandler;
  void setStrokeHandler(StrokeHandler handler) { held_.setStrokeHandler(std::move(handler)); }

 private:
  void postKey(const Event& event);
  void postText(const Event& event);
  bool typeOnKeys(const std::vector<TextStroke>& strokes);
  void postButton(const Event& event, bool down);
  void postScroll(const Event& event);
  // Sends a key by its event code.
  linux::HeldInput::Send sendKey();
  bool key(uint32_t code, bool down);
  bool moveTo(Point location);
  const wayland::Keymap* keymap();
  // Records one input call's answer: when it was taken, as the last input
  // injected; when not, as a loss the next confirmation reports.
  bool taken(bool ok);

  MutterSession& session_;
  LayoutId layoutId_;
  CommitText commitText_;
  std::unique_ptr<wayland::Keymap> keymap_;
  std::string keymapLayout_;
  linux::HeldInput held_{linux::KeyNumbering::Evdev};  // keys and buttons by event code
  bool textDelivered_ = true;
  bool allTaken_ = true;  // every input call since the last confirmation was taken
  std::optional<std::chrono::steady_clock::time_point> lastInjected_;
};

}  // namespace tarnwick::mutter
