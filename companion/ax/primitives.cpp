/*
 * Reads attributes of an accessibility element and turns them into plain values. axCopy is the
 * common gate: it folds an error into an empty optional, and the string, frame, child-list and
 * front-window readers then pick the expected type and give nothing for another. Clipping,
 * signatures and normalising work on text alone. The only state is the four role sets, built on
 * first use and constant afterwards.
 */
#include "companion/ax/primitives.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "common/unicode.h"

namespace tarnwick {
const std::set<std::string>& axInteractiveRoles() {
  static const std::set<std::string> roles = {
      "AXButton", "AXCheckBox", "AXRadioButton", "AXPopUpButton", "AXMenuButton", "AXComboBox",
      "AXTextField", "AXTextArea", "AXSecureTextField", "AXSlider", "AXLink", "AXCell", "AXRow",
      "AXMenuItem", "AXMenuBarItem", "AXDisclosureTriangle", "AXIncrementor", "AXSegmentedControl",
      "AXColorWell", "AXDateField", "AXStepper", "AXTab"};
  return roles;
}

const std::set<std::string>& axValueRoles() {
  static const std::set<std::string> roles = {"AXTextField", "AXTextArea", "AXComboBox", "AXCheckBox",
                                              "AXRadioButton", "AXSlider", "AXPopUpButton", "AXDateField"};
  return roles;
}

const std::set<std::string>& axSettableRoles() {
  static const std::set<std::string> roles = {"AXTextField", "AXTextArea", "AXComboBox", "AXSecureTextField",
                                              "AXDateField"};
  return roles;
}

const std::set<std::string>& axSkipRoles() {
  static const std::set<std::string> roles = {"AXScrollBar", "AXValueIndicator", "AXGrowArea", "AXMenuBar"};
  return roles;
}

// Each call runs the initialiser of a function-local static. C++ runs it once, so later lookups
// only return the reference and a repeated call builds nothing again.
void buildAxRoleSets() {
  axInteractiveRoles();
  axValueRoles();
  axSettableRoles();
  axSkipRoles();
}

std::optional<AxValue> axCopy(Accessibility& ax, const Element& element, const std::string& attribute) {
  AxResult<AxValue> r = ax.copyAttributeValue(element, attribute);
  if (r.error != kAXErrorSuccess) return std::nullopt;
  return r.value;
}

std::string numberText(double value) {
  char buf[64];
  // to_chars gives the shortest text that reads back as the same double, so 1 becomes "1" and 0.25
  // stays "0.25". It writes no terminating zero, hence the string built from the range.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  if (ec != std::errc()) return std::to_string(value);
  return std::string(buf, end);
}

std::optional<std::string> axString(Accessibility& ax, const Element& element, const std::string& attribute) {
  std::optional<AxValue> v = axCopy(ax, element, attribute);
  if (!v) return std::nullopt;
  if (const auto* s = std::get_if<std::string>(&*v)) return *s;
  if (const auto* n = std::get_if<AxNumber>(&*v)) return numberText(n->value);
  return std::nullopt;
}

std::optional<std::string> dc16String(Accessibility& ax, const Element& element, const std::string& attribute) {
  return axString(ax, element, attribute);
}

namespace {

// Printable ASCII has no control characters, no white space but the space,
// and one character per byte: it is clipped without decoding.
bool isPrintableAscii(std::string_view text) {
  // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it is
  // unsigned they fail the second. UTF-8 text beyond ASCII thus takes the decoding path.
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

std::string trimSpaces(std::string_view text) {
  size_t begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  return std::string(text.substr(begin, text.find_last_not_of(' ') - begin + 1));
}

// Clips as axClip does; retrim adds the second trim of dc16Clip.
std::optional<std::string> clip(const std::optional<std::string>& text, size_t max, bool retrim) {
  if (!text) return std::nullopt;
  if (isPrintableAscii(*text)) {
    std::string cleaned = trimSpaces(*text);
    if (cleaned.empty()) return std::nullopt;
    if (cleaned.size() <= max) return cleaned;
    // One byte is one character here. "ab cd" cut to 3 leaves "ab ", which the second trim reduces
    // to "ab".
    cleaned.resize(max);
    return retrim ? trimSpaces(cleaned) : cleaned;
  }
  std::u32string scalars = toScalars(*text);
  for (char32_t& c : scalars) {
    // Blanks replace control characters before the trim, so "\tHello\nWorld  " loses its leading
    // tab and ends as "Hello World".
    if (isControlChar(c)) c = U' ';
  }
  std::string cleaned = trimWhitespace(fromScalars(scalars));
  if (cleaned.empty()) return std::nullopt;
  // No more bytes than the limit means no more clusters: the common case
  // needs no segmenting.
  if (cleaned.size() <= max || graphemeCount(cleaned) <= max) return cleaned;
  std::string cut = graphemePrefix(cleaned, max);
  return retrim ? trimWhitespace(cut) : cut;
}

}  // namespace

std::optional<std::string> axClip(const std::optional<std::string>& text, size_t max) {
  return clip(text, max, false);
}

std::optional<std::string> dc16Clip(const std::optional<std::string>& text, size_t max) {
  return clip(text, max, true);
}

std::optional<Rect> axFrame(Accessibility& ax, const Element& element) {
  std::optional<AxValue> position = axCopy(ax, element, "AXPosition");
  if (!position) return std::nullopt;
  // Asked only after the position was read, which spares a second query on elements without one.
  std::optional<AxValue> size = axCopy(ax, element, "AXSize");
  if (!size) return std::nullopt;
  const auto* p = std::get_if<Point>(&*position);
  const auto* s = std::get_if<Size>(&*size);
  if (!p || !s) return std::nullopt;
  return Rect{*p, *s};
}

std::optional<Rect> dc16AxFrame(Accessibility& ax, const Element& element) { return axFrame(ax, element); }

ElementList dc16Children(Accessibility& ax, const Element& element, const std::string& attribute) {
  std::optional<AxValue> v = axCopy(ax, element, attribute);
  if (!v) return {};
  if (auto* list = std::get_if<ElementList>(&*v)) return std::move(*list);
  return {};
}

ElementList axChildren(Accessibility& ax, const Element& element) { return dc16Children(ax, element); }

std::vector<std::string> axActions(Accessibility& ax, const Element& element) {
  AxResult<std::vector<std::string>> r = ax.copyActionNames(element);
  if (r.error != kAXErrorSuccess || !r.value) return {};
  return std::move(*r.value);
}

bool axSettable(Accessibility& ax, const Element& element, const std::string& attribute) {
  AxResult<bool> r = ax.isAttributeSettable(element, attribute);
  return r.error == kAXErrorSuccess && r.value.value_or(false);
}

Element axFrontWindow(Accessibility& ax, const Element& application) {
  // A value that is not an element, or a null one, does not end the search: the next attribute is
  // tried, then the window list.
  for (const char* attribute : {"AXFocusedWindow", "AXMainWindow"}) {
    std::optional<AxValue> v = axCopy(ax, application, attribute);
    if (v) {
      if (const auto* e = std::get_if<Element>(&*v); e && *e) return *e;
    }
  }
  ElementList windows = dc16Children(ax, application, "AXWindows");
  return windows.empty() ? nullptr : windows.front();
}

bool axIsSecure(const std::string& role, const std::optional<std::string>& subrole) {
  // Comparing an empty optional with text yields false, so a missing subrole needs no test of its
  // own.
  return role == "AXSecureTextField" || subrole == "AXSecureTextField";
}

std::string axSignature(const std::string& role, const std::optional<std::string>& title,
                        const std::optional<std::string>& label) {
  // A missing title hashes like an empty one, and the bars stay in either case: "AXButton" with
  // title "OK" and no label gives "AXButton|OK|".
  std::string text = role + "|" + title.value_or("") + "|" + label.value_or("");
  uint32_t hash = 0x811C9DC5u;
  // Unsigned, because a negative char would be sign-extended and would flip the upper 24 bits of
  // the hash too.
  for (unsigned char byte : text) {
    hash ^= byte;
    hash *= 0x01000193u;
  }
  // Eight digits and the terminating zero; %08x pads small hashes, so the length is fixed.
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08x", hash);
  return buf;
}

std::string dc16Normalize(const std::string& text) {
  // Folding comes before filtering, since NFKC can create characters to drop: an ellipsis after
  // "Save As" first becomes three full stops, and the text ends as "saveas".
  std::u32string scalars = toScalars(lowerDefault(nfkc(text)));
  std::u32string kept;
  kept.reserve(scalars.size());
  for (char32_t c : scalars) {
    if (!isWhitespaceOrNewline(c) && !isPunctuation(c) && !isSymbol(c)) kept.push_back(c);
  }
  return fromScalars(kept);
}

}  // namespace tarnwick
