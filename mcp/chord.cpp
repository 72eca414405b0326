#include "mcp/chord.h"

#include <algorithm>
#include <map>

#include "common/unicode.h"
#include "companion/input/keys.h"

namespace tarnwick::mcp {
namespace {

// Modifier spellings of agents, xdotool and other desktops -> the
// companion's names. Super and the logo key are command, which the
// companion presses as the desktop's shortcut modifier.
const std::map<std::string, std::string, std::less<>>& modifierNames() {
  static const std::map<std::string, std::string, std::less<>> names = {
      {"ctrl", "ctrl"},     {"control", "ctrl"}, {"ctl", "ctrl"},     {"shift", "shift"},
      {"alt", "alt"},       {"option", "alt"},   {"opt", "alt"},      {"meta", "cmd"},
      {"cmd", "cmd"},       {"command", "cmd"},  {"super", "cmd"},    {"win", "cmd"},
      {"windows", "cmd"},   {"logo", "cmd"},     {"mod4", "cmd"},     {"fn", "fn"}};
  return names;
}

// Key names beyond the companion's own table, as xdotool (X keysym names)
// and agents write them, after lower-casing and '_' -> '-'. "delete" is the
// forward delete key, as on a PC keyboard; "enter" the main Return key.
const std::map<std::string, std::string, std::less<>>& keyAliases() {
  static const std::map<std::string, std::string, std::less<>> aliases = {
      {"ret", "return"},          {"enter", "return"},          {"kp-enter", "enter"},
      {"keypad-enter", "enter"},  {"delete", "forward-delete"}, {"del", "forward-delete"},
      {"back-space", "backspace"}, {"bs", "backspace"},
      {"arrowup", "up"},          {"arrowdown", "down"},        {"arrowleft", "left"},
      {"arrowright", "right"},    {"pageup", "page-up"},        {"prior", "page-up"},
      {"pgup", "page-up"},        {"pagedown", "page-down"},    {"next", "page-down"},
      {"pgdn", "page-down"},      {"spacebar", "space"},        {"plus", "+"},
      {"minus", "-"},             {"equal", "="},               {"comma", ","},
      {"period", "."},            {"slash", "/"},               {"backslash", "\\"},
      {"semicolon", ";"},         {"apostrophe", "'"},          {"quote", "'"},
      {"grave", "`"},             {"bracketleft", "["},         {"bracketright", "]"},
      {"exclam", "!"},            {"at", "@"},                  {"numbersign", "#"},
      {"dollar", "$"},            {"percent", "%"},             {"asciicircum", "^"},
      {"ampersand", "&"},         {"asterisk", "*"},            {"parenleft", "("},
      {"parenright", ")"},        {"underscore", "_"},          {"colon", ":"},
      {"quotedbl", "\""},         {"less", "<"},                {"greater", ">"},
      {"question", "?"},          {"asciitilde", "~"},          {"braceleft", "{"},
      {"braceright", "}"},        {"bar", "|"}};
  return aliases;
}

// Lower case, '_' as '-', and a left or right modifier's side dropped
// ("Control_L" -> "control").
std::string normalName(std::string_view name) {
  std::string out = lowerDefault(trimWhitespace(name));
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

std::optional<std::string> modifierName(const std::string& name) {
  std::string base = name;
  if (base.size() > 2 && (base.ends_with("-l") || base.ends_with("-r"))) base.resize(base.size() - 2);
  auto it = modifierNames().find(base);
  if (it == modifierNames().end()) return std::nullopt;
  return it->second;
}

// The code of a key name or of one character; shift is added for a
// character typed with shift.
std::optional<KeyStroke> keyStroke(const std::string& name) {
  std::string key = name;
  if (auto alias = keyAliases().find(key); alias != keyAliases().end()) key = alias->second;
  if (auto named = namedKeyCodes().find(key); named != namedKeyCodes().end()) return KeyStroke{named->second, false};
  // Names are lower-cased first, so a letter is the same key in either case
  // ("ctrl+T" is ctrl+t, as xdotool reads it); other shifted characters
  // keep their shift.
  if (key.size() == 1) return usKeyStroke(key);
  return std::nullopt;
}

// The names of a chord: split at '+', where a '+' right after another
// separator (or at the start) is the plus key itself.
std::vector<std::string> splitChord(std::string_view text) {
  std::vector<std::string> parts;
  std::string current;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+' && !trimWhitespace(current).empty()) {
      parts.push_back(current);
      current.clear();
    } else {
      current += text[i];
    }
  }
  parts.push_back(current);
  return parts;
}

}  // namespace

ChordResult parseChord(std::string_view text) {
  if (trimWhitespace(text).empty()) return {std::nullopt, "'keys' is empty"};
  std::vector<std::string> parts = splitChord(text);
  Chord chord;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    std::optional<std::string> modifier = modifierName(normalName(parts[i]));
    if (!modifier) return {std::nullopt, "'keys': '" + trimWhitespace(parts[i]) + "' is not a modifier"};
    if (std::find(chord.modifiers.begin(), chord.modifiers.end(), *modifier) == chord.modifiers.end()) {
      chord.modifiers.push_back(*modifier);
    }
  }
  const std::string& last = parts.back();
  // A name of blanks only is the space bar ("ctrl+ ").
  std::string name = trimWhitespace(last).empty() && !last.empty() ? " " : normalName(last);
  if (modifierName(name)) return {std::nullopt, "'keys' names no key after the modifiers"};
  std::optional<KeyStroke> stroke = keyStroke(name);
  if (!stroke) return {std::nullopt, "'keys': '" + trimWhitespace(last) + "' is not a key name"};
  chord.keyCode = stroke->code;
  if (stroke->shifted && std::find(chord.modifiers.begin(), chord.modifiers.end(), "shift") == chord.modifiers.end()) {
    chord.modifiers.push_back("shift");
  }
  return {chord, ""};
}

}  // namespace tarnwick::mcp
