#include "companion/platform/kde/kde_events.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/unicode.h"
#include "companion/platform/diagnostics.h"
#include "companion/platform/linux/key_codes.h"
#include "companion/platform/wayland/text_strokes.h"

namespace tarnwick::kde {
namespace {

// The most pixels one scroll event moves on one axis.
constexpr double kMostKdeScrollPixels = 100000;

double kdeScrollPixels(int32_t delta) {
  return std::clamp(-static_cast<double>(delta), -kMostKdeScrollPixels, kMostKdeScrollPixels);
}

}  // namespace

KdeEvents::~KdeEvents() { releaseHeld(); }

std::shared_ptr<EventSource> KdeEvents::createSource(int) {
  if (!input_ || !display_.alive("creating an event source")) return nullptr;
  return std::make_shared<EventSource>();
}

std::optional<Event> KdeEvents::createKeyboardEvent(const EventSource&, uint16_t keyCode, bool keyDown) {
  if (!input_ || !held_.codeFor(keyCode) || !display_.alive()) return std::nullopt;
  return keyboardEvent(keyCode, keyDown);
}

std::optional<Event> KdeEvents::createMouseEvent(const EventSource&, int type, Point position, int button) {
  if (!input_ || !display_.alive()) return std::nullopt;
  return mouseEvent(type, position, button);
}

std::optional<Event> KdeEvents::createScrollWheelEvent(const EventSource&, int units, int wheelCount, int32_t wheel1,
                                                       int32_t wheel2) {
  if (!input_ || !display_.alive()) return std::nullopt;
  return scrollWheelEvent(units, wheelCount, wheel1, wheel2);
}

void KdeEvents::post(int, const Event& event) {
  if (!input_ || !display_.alive("posting an event")) return;
  switch (event.type) {
    case kCGEventKeyDown: case kCGEventKeyUp:
      if (event.unicodeString.empty()) return held_.key(event, sendKey());
      return postText(event);
    case kCGEventLeftMouseDown: case kCGEventRightMouseDown: case kCGEventOtherMouseDown:
      return postButton(event, true);
    case kCGEventLeftMouseUp: case kCGEventRightMouseUp: case kCGEventOtherMouseUp:
      return postButton(event, false);
    case kCGEventScrollWheel:
      return postScroll(event);
    default:
      return input_->moveTo(event.location);  // drags and moves: the pointer goes there, buttons as they are
  }
}

linux::HeldInput::Send KdeEvents::sendKey() {
  return [this](uint32_t code, bool down) { input_->key(code, down); };
}

void KdeEvents::postText(const Event& event) {
  // The whole text goes with the key-down; the key-up has nothing to add.
  if (event.type == kCGEventKeyUp) return;
  std::u32string scalars = scalarsOfUtf16(event.unicodeString);
  const wayland::Keymap* map = keymap();
  std::optional<std::vector<wayland::TextStroke>> strokes = map ? wayland::textStrokes(*map, scalars) : std::nullopt;
  // Modifiers held by the request would change the level typed.
  held_.releaseFlagModifiers(sendKey());
  if (!strokes) {
    // Fake input has only the keys of KWin's layout: a character none of
    // them types is pasted, and counts only when the paste went through.
    if (typing_) {
      textDelivered_ = typing_->type(fromScalars(scalars));
      return;
    }
    log("fake input: no key of the layout '" + keymapLayout_ + "' types \"" + fromScalars(scalars) + "\"");
    textDelivered_ = false;
    return;
  }
  for (const wayland::TextStroke& stroke : *strokes) {
    for (uint32_t m : stroke.modifiers) input_->key(m, true);
    input_->key(stroke.code, true);
    input_->key(stroke.code, false);
    for (auto m = stroke.modifiers.rbegin(); m != stroke.modifiers.rend(); ++m) input_->key(*m, false);
  }
  textDelivered_ = true;
}

const wayland::Keymap* KdeEvents::keymap() {
  std::string layout = layoutId_ ? layoutId_() : "us";
  if (layout.empty()) layout = "us";
  if (!keymap_ || layout != keymapLayout_) {
    keymap_ = wayland::Keymap::build({layout});
    keymapLayout_ = layout;
  }
  return keymap_.get();
}

uint32_t KdeEvents::keyOfV() {
  constexpr uint32_t kEvdevV = 47;
  const wayland::Keymap* map = keymap();
  std::optional<std::vector<wayland::TextStroke>> strokes = map ? wayland::textStrokes(*map, U"v") : std::nullopt;
  return strokes && strokes->size() == 1 && (*strokes)[0].modifiers.empty() ? (*strokes)[0].code : kEvdevV;
}

void KdeEvents::postButton(const Event& event, bool down) {
  uint32_t button = linux::buttonCodeFor(event);
  input_->moveTo(event.location);
  input_->button(button, down);
  held_.button(button, down);
}

void KdeEvents::postScroll(const Event& event) {
  input_->moveTo(event.location);
  input_->scroll(kdeScrollPixels(event.wheel2), kdeScrollPixels(event.wheel1));
}

bool KdeEvents::confirmPosted() {
  bool answered = display_.roundtrip();
  return display_.alive("confirming posted input") && answered;
}

double KdeEvents::secondsSinceLastEventType(int, int) { return std::nan(""); }

void KdeEvents::releaseHeld() {
  bool alive = input_ && display_.alive();
  held_.releaseKeys([&](uint32_t k, bool) {
    if (alive) input_->key(k, false);
  });
  held_.releaseButtons([&](uint32_t b, bool) {
    if (alive) input_->button(b, false);
  });
}

}  // namespace tarnwick::kde
