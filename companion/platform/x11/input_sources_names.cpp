/*
 * Converts keyboard layout names between three forms: the NUL-separated bytes of the root's
 * property, a struct with parallel layout and variant lists, and identifiers such as "us(dvorak)".
 * Parsing makes both lists equally long, so that configuredLayoutIds and formatRulesNames can
 * treat position as group number. Rules list files yield the same identifiers, and one of them can
 * be appended to a symbols component, which componentNamesBody packs with the other names for a
 * request. Nothing here talks to the server.
 */
#include "companion/platform/x11/input_sources_names.h"

#include <algorithm>

namespace tarnwick::x11 {
namespace {

// The rules list files are a few hundred lines; this bounds a broken one.
constexpr size_t kMostListLines = 20000;
constexpr size_t kLongestName = 64;
// componentNamesBody takes the address of each name, so the empty one needs an object too; it is
// sent as a single zero byte.
const std::string kNoKeymapName;

// Empty parts are kept, since a part's position says which group it belongs to: ",dvorak" gives ""
// and "dvorak". The `<=` lets a trailing separator produce a last empty part, and empty text gives
// one empty part.
std::vector<std::string> splitOn(std::string_view text, char separator) {
  std::vector<std::string> parts;
  size_t from = 0;
  while (from <= text.size()) {
    size_t to = text.find(separator, from);
    if (to == std::string_view::npos) to = text.size();
    parts.emplace_back(text.substr(from, to - from));
    from = to + 1;
  }
  return parts;
}

std::string joined(const std::vector<std::string>& parts, char separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? std::string(1, separator) : "") + parts[i];
  return out;
}

// Layout and variant names: letters, digits and a few marks, never the
// parentheses, commas or spaces that would confuse an identifier.
bool isPlainName(std::string_view name) {
  if (name.empty() || name.size() > kLongestName) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
  });
}

// The first word of a list line and what follows it.
std::pair<std::string_view, std::string_view> firstWord(std::string_view line) {
  size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  size_t end = line.find_first_of(" \t", start);
  if (end == std::string_view::npos) end = line.size();
  return {line.substr(start, end - start), line.substr(end)};
}

}  // namespace

std::optional<RulesNames> parseRulesNames(std::string_view bytes) {
  // The property ends with a NUL; the last string may lack it.
  if (!bytes.empty() && bytes.back() == '\0') bytes.remove_suffix(1);
  std::vector<std::string> fields = splitOn(bytes, '\0');
  if (fields.size() < 3) return std::nullopt;
  RulesNames names{fields[0], fields[1], fields.size() > 4 ? fields[4] : "", {}, {}};
  // splitOn would turn an empty field into one layout without a name; skipping it leaves no
  // groups.
  if (!fields[2].empty()) names.layouts = splitOn(fields[2], ',');
  std::vector<std::string> variants = fields.size() > 3 ? splitOn(fields[3], ',') : std::vector<std::string>{};
  names.variants = variants;
  // Pads a short variant list with "" and drops surplus entries, which keeps the two lists
  // parallel.
  names.variants.resize(names.layouts.size());
  return names;
}

std::string formatRulesNames(const RulesNames& names) {
  bool anyVariant = std::any_of(names.variants.begin(), names.variants.end(), [](auto& v) { return !v.empty(); });
  std::string out = names.rules + '\0' + names.model + '\0' + joined(names.layouts, ',') + '\0';
  // With no variant set the field is written empty, not as bare commas: "us,de" gets "" rather
  // than ",".
  out += (anyVariant ? joined(names.variants, ',') : "") + '\0' + names.options + '\0';
  return out;
}

std::string layoutId(const std::string& layout, const std::string& variant) {
  return variant.empty() ? layout : layout + "(" + variant + ")";
}

std::pair<std::string, std::string> splitLayoutId(const std::string& id) {
  size_t open = id.find('(');
  if (open == std::string::npos || !id.ends_with(")")) return {id, ""};
  // For "fr(azerty)" `open` is 2 and the size 10, so six characters from position 3 are the
  // variant.
  return {id.substr(0, open), id.substr(open + 1, id.size() - open - 2)};
}

std::string symbolsWithLayout(const std::string& symbols, const std::string& id, size_t groups) {
  return symbols + "+" + id + ":" + std::to_string(groups + 1);
}

std::optional<std::string> componentNamesBody(const KeymapComponents& components) {
  std::string body;
  for (const std::string* name : {&kNoKeymapName, &components.keycodes, &components.types, &components.compat,
                                  &components.symbols, &components.geometry}) {
    // The length travels in one byte, so 255 is the longest name that fits.
    if (name->size() > 255) return std::nullopt;
    body += static_cast<char>(name->size());
    body += *name;
  }
  // Rounds up to a multiple of four: 34 bytes become (34 + 3) / 4 * 4 = 36.
  body.resize((body.size() + 3) / 4 * 4, '\0');
  return body;
}

std::vector<std::string> configuredLayoutIds(const RulesNames& names) {
  std::vector<std::string> ids;
  for (size_t i = 0; i < names.layouts.size() && i < kMostLayouts; ++i) {
    ids.push_back(layoutId(names.layouts[i], i < names.variants.size() ? names.variants[i] : ""));
  }
  return ids;
}

std::vector<std::string> usLayoutIds() { return {"us", "us(euro)", "us(altgr-intl)"}; }

std::vector<std::string> parseInstalledLayouts(std::string_view lst) {
  std::vector<std::string> ids;
  std::string_view section;
  size_t lines = 0;
  for (size_t from = 0; from < lst.size() && lines < kMostListLines; ++lines) {
    size_t to = lst.find('\n', from);
    if (to == std::string_view::npos) to = lst.size();
    std::string_view line = lst.substr(from, to - from);
    from = to + 1;
    if (line.starts_with("!")) {
      // Lines before the first "!" header have an empty section and add nothing.
      section = firstWord(line.substr(1)).first;
      continue;
    }
    auto [name, rest] = firstWord(line);
    // Also drops blank lines, whose first word is empty.
    if (!isPlainName(name)) continue;
    if (section == "layout") ids.emplace_back(name);
    // Variant lines read "  dvorak          us: English (Dvorak)".
    if (section != "variant") continue;
    std::string_view layout = firstWord(rest).first;
    if (!layout.ends_with(":")) continue;
    layout.remove_suffix(1);
    // The layout is checked without its colon, so a lone ":" is refused as an empty name.
    if (isPlainName(layout)) ids.push_back(layoutId(std::string(layout), std::string(name)));
  }
  return ids;
}

}  // namespace tarnwick::x11
