#include "companion/platform/linux/clipboard_types.h"

#include <algorithm>

namespace tarnwick::linux {
namespace {

constexpr std::string_view kUtf8Target = "UTF8_STRING";
constexpr std::string_view kPlainUtf8Target = "text/plain;charset=utf-8";
constexpr std::string_view kLatin1Target = "STRING";

// Identifiers with a MIME type of their own, both ways.
struct TypeAndMime {
  std::string_view type, mime;
};
constexpr TypeAndMime kMimeTypes[] = {
    {"public.png", "image/png"},
    {"public.html", "text/html"},
    {"public.file-url", "text/uri-list"},
};

bool namedIn(const std::vector<ServedTarget>& targets, std::string_view name) {
  return std::any_of(targets.begin(), targets.end(), [&](const ServedTarget& t) { return t.target == name; });
}

// The length of the UTF-8 sequence that starts with `lead`, 0 when it
// cannot start one.
size_t sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

bool isControlTarget(std::string_view target) {
  for (std::string_view control : {"TARGETS", "TIMESTAMP", "MULTIPLE", "SAVE_TARGETS", "DELETE", "INSERT_SELECTION",
                                   "INSERT_PROPERTY"}) {
    if (target == control) return true;
  }
  return false;
}

std::string typeForTarget(std::string_view target) {
  if (target == kUtf8Target || target == kPlainUtf8Target) return kPasteboardTypeString;
  for (const TypeAndMime& m : kMimeTypes) {
    if (target == m.mime) return std::string(m.type);
  }
  return std::string(target);
}

std::vector<ServedTarget> servedTargets(const PasteboardItem& item) {
  std::vector<ServedTarget> targets;
  auto offer = [&](std::string_view name, size_t entry) {
    if (!namedIn(targets, name)) targets.push_back({std::string(name), entry, false});
  };
  std::optional<size_t> text;
  for (size_t i = 0; i < item.entries.size(); ++i) {
    const std::string& type = item.entries[i].first;
    if (type == kPasteboardTypeString) {
      if (!text) text = i;
      offer(kUtf8Target, i);
      offer(kPlainUtf8Target, i);
      continue;
    }
    auto mime = std::find_if(std::begin(kMimeTypes), std::end(kMimeTypes),
                             [&](const TypeAndMime& m) { return m.type == type; });
    offer(mime != std::end(kMimeTypes) ? mime->mime : std::string_view(type), i);
  }
  if (text && !namedIn(targets, kLatin1Target)) targets.push_back({std::string(kLatin1Target), *text, true});
  return targets;
}

std::string latin1FromUtf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    auto lead = static_cast<unsigned char>(utf8[i]);
    size_t length = sequenceLength(lead);
    bool whole = length > 0 && i + length <= utf8.size();
    for (size_t k = 1; whole && k < length; ++k) whole = (static_cast<unsigned char>(utf8[i + k]) & 0xC0) == 0x80;
    if (!whole) {
      out.push_back('?');
      ++i;
      continue;
    }
    if (length == 1) out.push_back(static_cast<char>(lead));
    else if (length == 2 && lead <= 0xC3) out.push_back(static_cast<char>(((lead & 0x1F) << 6) | (utf8[i + 1] & 0x3F)));
    else out.push_back('?');
    i += length;
  }
  return out;
}

}  // namespace tarnwick::linux
