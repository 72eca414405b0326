#pragma once
// A check that a reply line is the compact form of its JSON, whatever its
// key order; header-only, for black-box tests and fuzz targets alike.

#include <string_view>

namespace tarnwick::testing {

// True when no blank, tab, CR or LF stands outside a string.
inline bool isCompact(std::string_view line) {
  bool inString = false, escaped = false;
  for (char c : line) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      return false;
    }
  }
  return true;
}

}  // namespace tarnwick::testing
