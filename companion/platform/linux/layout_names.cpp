#include "companion/platform/linux/layout_names.h"

#include <algorithm>
#include <fstream>

namespace tarnwick::linux {
namespace {

// The rules list files are a few hundred lines; this bounds a broken one.
constexpr size_t kMostListLines = 20000;
constexpr size_t kLongestName = 64;
// Where the rules' lists of layouts live, and how much of one is read.
constexpr const char* kRulesDir = "/usr/share/X11/xkb/rules/";
constexpr size_t kLargestList = 1 << 20;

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

std::string readBounded(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text;
  if (!in) return text;
  text.resize(kLargestList);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  return text;
}

}  // namespace

std::string layoutId(const std::string& layout, const std::string& variant) {
  return variant.empty() ? layout : layout + "(" + variant + ")";
}

std::pair<std::string, std::string> splitLayoutId(const std::string& id) {
  size_t open = id.find('(');
  if (open == std::string::npos || !id.ends_with(")")) return {id, ""};
  return {id.substr(0, open), id.substr(open + 1, id.size() - open - 2)};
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
      section = firstWord(line.substr(1)).first;
      continue;
    }
    auto [name, rest] = firstWord(line);
    if (!isPlainName(name)) continue;
    if (section == "layout") ids.emplace_back(name);
    // Variant lines read "  dvorak          us: English (Dvorak)".
    if (section != "variant") continue;
    std::string_view layout = firstWord(rest).first;
    if (!layout.ends_with(":")) continue;
    layout.remove_suffix(1);
    if (isPlainName(layout)) ids.push_back(layoutId(std::string(layout), std::string(name)));
  }
  return ids;
}

std::vector<std::string> readInstalledLayouts(const std::string& rules) {
  // A rules name is a file name in the rules folder, never a path.
  bool plain = !rules.empty() && rules.find('/') == std::string::npos && !rules.starts_with(".");
  return parseInstalledLayouts(readBounded(kRulesDir + (plain ? rules : std::string("evdev")) + ".lst"));
}

}  // namespace tarnwick::linux
