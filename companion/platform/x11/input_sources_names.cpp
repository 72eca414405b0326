#include "companion/platform/x11/input_sources_names.h"

#include <algorithm>

namespace tarnwick::x11 {
namespace {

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
  for (size_t i = 0; i < names.layouts.size() && i < linux::kMostLayouts; ++i) {
    ids.push_back(linux::layoutId(names.layouts[i], i < names.variants.size() ? names.variants[i] : ""));
  }
  return ids;
}

}  // namespace tarnwick::x11
