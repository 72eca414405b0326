/*
 * Sends keymaps, keys and modifier states to the compositor through one virtual keyboard on the
 * seat. A keymap goes over in a memory file, and key codes are translated from XKB to evdev
 * numbering. upload() flushes the connection itself, whereas key() and modifiers() only queue
 * their requests.
 */
#include "companion/platform/wayland/virtual_keyboard.h"

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>

#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace tarnwick::wayland {

uint32_t eventTime() {
  using namespace std::chrono;
  // The cast keeps the low 32 bits, so the value wraps about every 49.7 days; only differences
  // between nearby times mean anything.
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::unique_ptr<VirtualKeyboard> VirtualKeyboard::create(WaylandDisplay& display) {
  if (!display.seat()) return nullptr;
  auto* manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
      display.bind(&zwp_virtual_keyboard_manager_v1_interface, 1));
  if (!manager) return nullptr;
  zwp_virtual_keyboard_v1* keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, display.seat());
  return std::unique_ptr<VirtualKeyboard>(new VirtualKeyboard(display, manager, keyboard));
}

VirtualKeyboard::~VirtualKeyboard() {
  zwp_virtual_keyboard_v1_destroy(keyboard_);
  zwp_virtual_keyboard_manager_v1_destroy(manager_);
  display_.flush();
}

bool VirtualKeyboard::upload(const std::string& keymapText) {
  // The compositor maps the file: it must hold the text and its final NUL.
  int fd = memfd_create("tarnwick-keymap", MFD_CLOEXEC);
  if (fd < 0) return false;
  size_t size = keymapText.size() + 1;
  bool written = ::write(fd, keymapText.c_str(), size) == static_cast<ssize_t>(size);
  // The request carries its own duplicate of the descriptor, so ours can be closed right after. A
  // short write counts as failure and sends nothing.
  if (written) zwp_virtual_keyboard_v1_keymap(keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, size);
  ::close(fd);
  if (!written) return false;
  ++uploads_;
  return display_.flush();
}

void VirtualKeyboard::key(uint32_t xkbKeycode, bool down) {
  // The protocol takes evdev codes: XKB 38 goes out as 30. A code below 8 would wrap around, so
  // callers must pass at least 8.
  zwp_virtual_keyboard_v1_key(keyboard_, eventTime(), xkbKeycode - 8,
                              down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
}

void VirtualKeyboard::modifiers(uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group) {
  zwp_virtual_keyboard_v1_modifiers(keyboard_, depressed, latched, locked, group);
}

}  // namespace tarnwick::wayland
