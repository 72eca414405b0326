#pragma once
// Key chords as agents write them ("ctrl+shift+t", "cmd+a", "Return",
// "alt+F4") read into the companion's "press-key" parameters.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::mcp {

// One key stroke in the companion's terms: a key code and modifier names
// ("cmd", "ctrl", "alt", "shift", "fn"), in the order they were written.
struct Chord {
  uint16_t keyCode = 0;
  std::vector<std::string> modifiers;
  bool operator==(const Chord&) const = default;
};

// The chord, or the reason it is not one (an empty text, an unknown name,
// two keys, a modifier without a key).
struct ChordResult {
  std::optional<Chord> chord;
  std::string error;
};

// Reads a chord: names joined by '+', any letter case, blanks around names
// ignored; the last name is the key, the others modifiers. A key is a name
// (Return, Tab, Escape, BackSpace, Delete, Page_Up, F1 to F12, the arrows, …)
// or one character of a US keyboard; a shifted character adds shift.
ChordResult parseChord(std::string_view text);

}  // namespace tarnwick::mcp
