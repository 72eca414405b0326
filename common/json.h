#pragma once
// JSON reading and writing shared by both programs, on nlohmann-json.
// The library throws; these helpers are the one place that turns its
// exceptions into values.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tarnwick {

using Json = nlohmann::json;

// Deepest nesting of arrays and objects that parseJson accepts. Deeper text
// is refused as unparseable so that no later recursion over it can exhaust
// the stack.
inline constexpr int kMaxJsonDepth = 256;

// Parses one JSON text; nothing when it does not parse, is nested deeper
// than maxDepth, holds a number that overflows a double or a raw NUL byte.
std::optional<Json> parseJson(std::string_view text, int maxDepth = kMaxJsonDepth);

// Compact serialisation (no blanks, no line breaks, UTF-8); nothing when the
// value cannot be serialised (a string that is not valid UTF-8).
std::optional<std::string> dumpCompact(const Json& value);

// True for the bytes that stand in a JSON string as they are: printable
// ASCII but the quote and the backslash.
inline bool isPlainStringByte(unsigned char c) {
  static constexpr auto kPlain = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
    return plain;
  }();
  return kPlain[c];
}

// Appends text as a JSON string literal, escaped exactly as dumpCompact
// escapes strings; false (and out unchanged) when text is not valid UTF-8.
bool appendJsonString(std::string& out, std::string_view text);

// The value as a signed 64-bit integer when it is a JSON number with an
// integral value in range: 7 and 7.0 qualify, 7.5, 2^63 and strings do not.
std::optional<int64_t> exactInt64(const Json& value);

// The deepest nesting of arrays and objects in a JSON text, counted without
// parsing it (brackets inside strings are skipped).
int jsonNestingDepth(std::string_view text);

}  // namespace tarnwick
