/*
 * Writes and reads the text form of an element reference. Reading splits at the colons, then
 * splits the last piece at the dots, and passes the numbers through one strict decimal parser, so
 * a blank or stray letter in them rejects the text. Reading is looser than writing: signs and
 * empty path pieces are accepted, and neither negative indices nor the signature's content is
 * judged.
 */
#include "companion/ax/reference.h"

#include <charconv>
#include <string_view>

#include "common/unicode.h"

namespace tarnwick {
namespace {

// Gives one more piece than there are separators, so "0..1." yields "0", "", "1" and "". The views
// point into text and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (size_t start = 0;;) {
    size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

// A decimal integer with an optional sign and nothing else, when it fits T.
template <typename T>
std::optional<T> decimal(std::string_view text) {
  std::string digits;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    // from_chars takes a minus but no plus, so only the minus is kept. A second sign, as in "+-8",
    // fails the digit check.
    if (text[0] == '-') digits = "-";
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  digits += text;
  T value{};
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string axReference(int32_t pid, const std::string& signature, const std::vector<size_t>& path) {
  std::string ref = "ax1:" + std::to_string(pid) + ":" + signature + ":";
  for (size_t i = 0; i < path.size(); ++i) {
    if (i > 0) ref += '.';
    ref += std::to_string(path[i]);
  }
  return ref;
}

std::optional<ElementReference> parseElementReference(const std::string& text) {
  std::vector<std::string_view> pieces = split(text, ':');
  if (pieces.size() != 4 || pieces[0] != "ax1") return std::nullopt;
  std::optional<int32_t> pid = decimal<int32_t>(pieces[1]);
  if (!pid) return std::nullopt;
  // Only the length of the signature is checked here: a signature that can
  // never match makes the reference stale, not malformed.
  if (graphemeCount(pieces[2]) != 8) return std::nullopt;
  if (pieces[3].empty()) return std::nullopt;
  ElementReference ref{*pid, std::string(pieces[2]), {}};
  for (std::string_view piece : split(pieces[3], '.')) {
    if (piece.empty()) continue;
    std::optional<int64_t> index = decimal<int64_t>(piece);
    if (!index) return std::nullopt;
    ref.path.push_back(*index);
  }
  // Reached with dots alone, as in "...", where each piece was skipped.
  if (ref.path.empty()) return std::nullopt;
  return ref;
}

}  // namespace tarnwick
