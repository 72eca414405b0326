#pragma once
// The companion's own keymap on Wayland: the desktop's layouts at the
// standard key codes, one XKB group each, plus spare keys bound to the
// characters no key of the layout types. The compositor only knows what the
// companion uploads, so this is the whole truth about its keyboard.

#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::wayland {

// XKB keycodes are Linux input event codes plus this.
inline constexpr uint32_t kEvdevOffset = 8;
// XKB has at most this many groups.
inline constexpr size_t kMostGroups = 4;

// Where a character is typed: the key and the modifiers of its level.
struct KeyPlace {
  uint32_t keycode = 0;   // XKB keycode
  uint32_t modifiers = 0;  // a mask of this keymap's modifiers
};

// The layouts, compiled, with the spare-key bindings.
class Keymap {
 public:
  // The keymap of these layout identifiers ("us", "de", "us(dvorak)"), one
  // group each in order; nothing when XKB cannot compile them.
  static std::unique_ptr<Keymap> build(const std::vector<std::string>& layoutIds);
  ~Keymap();
  Keymap(const Keymap&) = delete;
  Keymap& operator=(const Keymap&) = delete;

  const std::vector<std::string>& layoutIds() const { return layoutIds_; }
  // The keymap as the compositor is given it, bindings included.
  const std::string& text() const { return text_; }
  xkb_keymap* compiled() const { return keymap_; }

  // A key that types the character in that group, bound spare keys
  // included; nothing when none does.
  std::optional<KeyPlace> find(char32_t scalar, uint32_t group) const;
  // Binds the least recently used spare key to the character; its keycode,
  // or nothing when the keymap has no spare key. The text changes.
  std::optional<uint32_t> bindSpare(char32_t scalar);
  // Marks a bound spare key as just used, so it is rebound last.
  void used(uint32_t keycode);
  // Whether every ASCII letter is typed without modifiers in that group.
  bool typesAsciiLetters(uint32_t group) const;
  size_t spareCount() const { return spares_.size(); }
  uint32_t modifierMask(const char* name) const;

 private:
  // A key with a name and no symbols, free for a character of ours.
  struct Spare {
    uint32_t keycode = 0;
    std::string name;
    std::optional<char32_t> scalar;
    uint64_t lastUsed = 0;
  };

  Keymap(xkb_context* context, std::vector<std::string> layoutIds) : context_(context), layoutIds_(std::move(layoutIds)) {}
  bool compile(const std::string& text);
  void findSpares();
  std::string withBindings() const;

  xkb_context* context_;
  xkb_keymap* keymap_ = nullptr;
  std::vector<std::string> layoutIds_;
  std::string baseText_;  // the layouts alone
  std::string text_;
  std::vector<Spare> spares_;
  uint64_t clock_ = 0;  // counts uses, for the least recently used spare
};

}  // namespace tarnwick::wayland
