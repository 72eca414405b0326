#include "companion/platform/linux/held_input.h"

#include <algorithm>

namespace tarnwick::linux {
namespace {

bool holds(const std::vector<uint32_t>& list, uint32_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Adds a code going down (once) or removes one going up.
void remember(std::vector<uint32_t>& list, uint32_t code, bool down) {
  if (down && !holds(list, code)) list.push_back(code);
  if (!down) std::erase(list, code);
}

}  // namespace

std::vector<KeyChange> flagChanges(uint64_t flags, uint32_t pressing, const std::vector<uint32_t>& heldKeys,
                                   const std::vector<uint32_t>& flagKeys, KeyNumbering numbering) {
  struct Wanted {
    uint64_t mask;
    Modifier modifier;
    uint32_t evdevCode;
  };
  const Wanted wanted[] = {
      {kCGEventFlagMaskShift, Modifier::Shift, kEvdevLeftShift},
      {kCGEventFlagMaskControl | kCGEventFlagMaskCommand, Modifier::Control, kEvdevLeftControl},
      {kCGEventFlagMaskAlternate, Modifier::Alt, kEvdevLeftAlt},
  };
  auto gives = [&](uint32_t key, Modifier modifier) { return modifierOf(key, numbering) == modifier; };
  std::vector<KeyChange> changes;
  for (const Wanted& w : wanted) {
    uint32_t code = keyCodeIn(numbering, w.evdevCode);
    bool want = (flags & w.mask) != 0;
    bool givenByKey = gives(pressing, w.modifier) ||
                      std::any_of(heldKeys.begin(), heldKeys.end(), [&](uint32_t k) { return gives(k, w.modifier); });
    bool pressedForFlags = holds(flagKeys, code);
    if (want && !givenByKey && !pressedForFlags) changes.push_back({code, true});
    if (!want && pressedForFlags) changes.push_back({code, false});
  }
  return changes;
}

std::optional<uint32_t> HeldInput::codeFor(uint16_t virtualKeyCode) const {
  std::optional<uint32_t> evdev = evdevCodeFor(virtualKeyCode);
  if (!evdev) return std::nullopt;
  return keyCodeIn(numbering_, *evdev);
}

bool HeldInput::takenByHandler(const Event& event) {
  if (event.type == kCGEventKeyDown && strokeHandler_ && strokeHandler_(event.keyCode, event.flags)) {
    takenKeys_.push_back(event.keyCode);
    return true;
  }
  if (event.type != kCGEventKeyUp) return false;
  auto taken = std::find(takenKeys_.begin(), takenKeys_.end(), event.keyCode);
  if (taken == takenKeys_.end()) return false;
  takenKeys_.erase(taken);
  return true;
}

void HeldInput::key(const Event& event, const Send& send) {
  if (takenByHandler(event)) return;
  std::optional<uint32_t> code = codeFor(event.keyCode);
  if (!code) return;
  bool down = event.type == kCGEventKeyDown;
  if (down) setFlagModifiers(event.flags, *code, send);
  send(*code, down);
  remember(heldKeys_, *code, down);
  if (!down) setFlagModifiers(0, 0, send);
}

void HeldInput::releaseFlagModifiers(const Send& send) { setFlagModifiers(0, 0, send); }

void HeldInput::setFlagModifiers(uint64_t flags, uint32_t pressing, const Send& send) {
  for (const KeyChange& change : flagChanges(flags, pressing, heldKeys_, flagKeys_, numbering_)) {
    send(change.code, change.down);
    remember(flagKeys_, change.code, change.down);
  }
}

void HeldInput::button(uint32_t code, bool down) { remember(heldButtons_, code, down); }

void HeldInput::releaseKeys(const Send& send) {
  takenKeys_.clear();
  for (uint32_t k : heldKeys_) send(k, false);
  for (uint32_t k : flagKeys_) send(k, false);
  heldKeys_.clear();
  flagKeys_.clear();
}

void HeldInput::releaseButtons(const Send& send) {
  for (uint32_t b : heldButtons_) send(b, false);
  heldButtons_.clear();
}

}  // namespace tarnwick::linux
