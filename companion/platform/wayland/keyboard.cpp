#include "companion/platform/wayland/keyboard.h"

#include <algorithm>

#include "companion/platform/linux/key_codes.h"

namespace tarnwick::wayland {

std::unique_ptr<Keyboard> Keyboard::create(WaylandDisplay& display, const std::vector<std::string>& layoutIds) {
  std::unique_ptr<Keymap> keymap = Keymap::build(layoutIds);
  if (!keymap) return nullptr;
  std::unique_ptr<Keyboard> keyboard(new Keyboard(display));
  keyboard->device_ = VirtualKeyboard::create(display);
  if (!keyboard->device_ || !keyboard->install(std::move(keymap))) return nullptr;
  // A throwaway stroke of Shift takes the place of the key a new keyboard
  // loses.
  display.roundtrip();
  keyboard->key(linux::kShiftKeycode, true);
  keyboard->key(linux::kShiftKeycode, false);
  display.roundtrip();
  return keyboard;
}

Keyboard::~Keyboard() {
  releaseAll();
  if (state_) xkb_state_unref(state_);
}

bool Keyboard::install(std::unique_ptr<Keymap> keymap) {
  // The new state is made before the old one is dropped, so a failure here leaves the keyboard as
  // it was.
  xkb_state* state = xkb_state_new(keymap->compiled());
  if (!state) return false;
  if (state_) xkb_state_unref(state_);
  state_ = state;
  keymap_ = std::move(keymap);
  // Keeps the group within the new keymap: group 2 with two layouts becomes 1.
  group_ = std::min<uint32_t>(group_, keymap_->layoutIds().size() - 1);
  return upload();
}

bool Keyboard::upload() {
  if (!device_->upload(keymap_->text())) return false;
  sendModifiers();
  return display_.flush();
}

void Keyboard::sendModifiers(uint32_t extra) {
  uint32_t depressed = xkb_state_serialize_mods(state_, XKB_STATE_MODS_DEPRESSED);
  uint32_t latched = xkb_state_serialize_mods(state_, XKB_STATE_MODS_LATCHED);
  uint32_t locked = xkb_state_serialize_mods(state_, XKB_STATE_MODS_LOCKED);
  // The extra modifiers go into this one message and leave state_ untouched, so the next plain
  // call takes them back.
  device_->modifiers(depressed | extra, latched, locked, group_);
}

void Keyboard::key(uint32_t keycode, bool down) {
  if (down && std::find(held_.begin(), held_.end(), keycode) == held_.end()) held_.push_back(keycode);
  if (!down) std::erase(held_, keycode);
  // The state is updated before the masks are read, so pressing Shift already shows in the
  // modifiers sent below.
  xkb_state_update_key(state_, keycode, down ? XKB_KEY_DOWN : XKB_KEY_UP);
  device_->key(keycode, down);
  sendModifiers();
  display_.flush();
}

bool Keyboard::type(char32_t scalar) {
  std::optional<KeyPlace> place = keymap_->find(scalar, group_);
  if (!place) {
    std::optional<uint32_t> spare = keymap_->bindSpare(scalar);
    if (!spare) return false;
    // The state belongs to the keymap it was made for.
    xkb_state* state = xkb_state_new(keymap_->compiled());
    if (!state) return false;
    xkb_state_unref(state_);
    state_ = state;
    // A fresh state knows of no pressed keys; without this replay a held Shift would vanish from
    // the masks.
    for (uint32_t keycode : held_) xkb_state_update_key(state_, keycode, XKB_KEY_DOWN);
    if (!upload()) return false;
    place = KeyPlace{*spare, 0};
  }
  keymap_->used(place->keycode);
  // The level's modifiers for this key only, over whatever is held.
  sendModifiers(place->modifiers);
  // The stroke bypasses key(), so neither held_ nor state_ records it.
  device_->key(place->keycode, true);
  device_->key(place->keycode, false);
  sendModifiers();
  return display_.flush();
}

void Keyboard::releaseAll() {
  if (held_.empty()) return;
  // key() erases from held_, so the loop walks a copy, the last key pressed first.
  std::vector<uint32_t> keys = held_;
  for (auto k = keys.rbegin(); k != keys.rend(); ++k) key(*k, false);
}

bool Keyboard::lockGroup(uint32_t group) {
  if (group >= keymap_->layoutIds().size()) return false;
  group_ = group;
  sendModifiers();
  return display_.flush();
}

bool Keyboard::setLayouts(const std::vector<std::string>& layoutIds) {
  std::string current = keymap_->layoutIds()[group_];
  std::unique_ptr<Keymap> keymap = Keymap::build(layoutIds);
  if (!keymap) return false;
  // Keys are released after the new keymap is built, so a failed build changes nothing, and before
  // it is installed, while their codes still have the old meaning.
  releaseAll();
  auto same = std::find(layoutIds.begin(), layoutIds.end(), current);
  // The current layout stays selected at its new position; if it is no longer listed, the first
  // one takes over.
  group_ = same == layoutIds.end() ? 0 : static_cast<uint32_t>(same - layoutIds.begin());
  return install(std::move(keymap));
}

}  // namespace tarnwick::wayland
