/*
 * Text helpers over UTF-8 strings, with ICU supplying grapheme boundaries, normalisation, case
 * mapping and character categories. Validation is done by hand, one sequence at a time, with a
 * fast path for ASCII. Cluster functions share one walker that reports byte offsets into the
 * caller's text, while normalising and lowering non-ASCII text pass through ICU's UTF-16 strings
 * and back. Functions that work on single code points use UTF-32 strings, where malformed input
 * has already become U+FFFD.
 */
#include "common/unicode.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

namespace tarnwick {
namespace {

icu::UnicodeString fromUtf8(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// One character-break iterator per thread, reused: creating one costs far
// more than a short walk.
icu::BreakIterator& characterBreaks() {
  // Since the iterator is shared within a thread, an emit callback must not start another cluster
  // walk: that would reset the text under the outer one.
  thread_local std::unique_ptr<icu::BreakIterator> it = [] {
    UErrorCode status = U_ZERO_ERROR;
    return std::unique_ptr<icu::BreakIterator>(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  }();
  return *it;
}

// The returned normalizers are singletons owned by ICU, so callers must not delete them.
const icu::Normalizer2& normalizer(bool compat) {
  UErrorCode status = U_ZERO_ERROR;
  return compat ? *icu::Normalizer2::getNFKCInstance(status) : *icu::Normalizer2::getNFDInstance(status);
}

// Walks the grapheme boundaries of text; calls emit(begin, end) in UTF-8
// byte offsets for each cluster, stopping when emit returns false.
template <typename Emit>
void forEachCluster(std::string_view text, Emit emit) {
  if (text.empty()) return;
  UErrorCode status = U_ZERO_ERROR;
  // Opening the text as UTF-8 makes the iterator report byte offsets, not UTF-16 units, so callers
  // can cut the original view directly.
  UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  if (U_FAILURE(status)) return;
  icu::BreakIterator& it = characterBreaks();
  it.setText(ut, status);
  int32_t start = it.first();
  for (int32_t end = it.next(); end != icu::BreakIterator::DONE; start = end, end = it.next()) {
    if (!emit(static_cast<size_t>(start), static_cast<size_t>(end))) break;
  }
  utext_close(ut);
}

// True when none of the eight bytes has its high bit set.
bool eightAscii(const char* bytes) {
  // Copied with memcpy because the pointer may not be aligned for a 64-bit load.
  uint64_t eight;
  std::memcpy(&eight, bytes, sizeof eight);
  return (eight & 0x8080808080808080u) == 0;
}

}  // namespace

// Returns the length of the sequence at the start of bytes, or 0 when it is empty, cut short or
// malformed. For E2 82 AC the lead gives 2, and the two continuation bytes extend it to 0x82 and
// then 0x20AC, so the result is 3.
size_t utf8SequenceLength(std::string_view bytes) {
  if (bytes.empty()) return 0;
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  unsigned char c = s[0];
  if (c < 0x80) return 1;
  size_t len;
  char32_t cp;
  // C0 and C1 are left out because they could only start overlong forms; leads above F4 would pass
  // U+10FFFF.
  if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
  else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
  else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
  else return 0;
  if (len > bytes.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((s[k] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (s[k] & 0x3F);
  }
  // Lead bytes alone do not rule out every bad value: E0 80 80 is overlong, and F4 90 80 80 would
  // be U+110000.
  if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF) return 0;
  // Surrogates are not valid in UTF-8, so ED A0 80 (U+D800) is refused.
  if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
  return len;
}

bool isValidUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    // Plain ASCII, the common case, is skipped eight bytes at a time.
    if (bytes.size() - i >= 8 && eightAscii(bytes.data() + i)) {
      i += 8;
      continue;
    }
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t len = utf8SequenceLength(bytes.substr(i));
    if (len == 0) return false;
    i += len;
  }
  return true;
}

// Valid text is copied unchanged; otherwise well-formed sequences are kept and each ill-formed one
// that U8_NEXT steps over becomes a single U+FFFD.
std::string decodeUtf8Lossy(std::string_view bytes) {
  if (isValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
  int32_t length = static_cast<int32_t>(bytes.size());
  int32_t i = 0;
  while (i < length) {
    int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c < 0) out += "\xEF\xBF\xBD";
    else out.append(bytes.substr(static_cast<size_t>(start), static_cast<size_t>(i - start)));
  }
  return out;
}

std::vector<std::string> graphemeClusters(std::string_view text) {
  std::vector<std::string> out;
  forEachCluster(text, [&](size_t b, size_t e) {
    out.emplace_back(text.substr(b, e - b));
    return true;
  });
  return out;
}

size_t graphemeCount(std::string_view text) {
  size_t n = 0;
  forEachCluster(text, [&](size_t, size_t) { return ++n, true; });
  return n;
}

// The count is tested before a cluster is taken, so 0 gives an empty string and a count beyond the
// end gives the whole text. The cut never splits a cluster.
std::string graphemePrefix(std::string_view text, size_t count) {
  size_t end = 0;
  size_t n = 0;
  forEachCluster(text, [&](size_t, size_t e) {
    if (n == count) return false;
    ++n;
    end = e;
    return true;
  });
  return std::string(text.substr(0, end));
}

// Compatibility forms are folded too, so the ligature U+FB01 becomes "fi". If ICU reports an
// error, the text comes back as it was.
std::string nfkc(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString out = normalizer(true).normalize(fromUtf8(text), status);
  return U_SUCCESS(status) ? toUtf8(out) : std::string(text);
}

std::string nfd(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString out = normalizer(false).normalize(fromUtf8(text), status);
  return U_SUCCESS(status) ? toUtf8(out) : std::string(text);
}

std::string lowerDefault(std::string_view text) {
  // ASCII lowers the same in every locale, and most names are ASCII.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string lowered(text);
    for (char& c : lowered) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
  }
  // The root locale keeps the result independent of the user's language settings.
  icu::UnicodeString s = fromUtf8(text);
  s.toLower(icu::Locale::getRoot());
  return toUtf8(s);
}

// Equal bytes need no normalising. Otherwise a precomposed U+00E9 matches "e" followed by U+0301,
// since both decompose to the same sequence.
bool canonicallyEqual(std::string_view a, std::string_view b) {
  if (a == b) return true;
  return nfd(a) == nfd(b);
}

std::u16string toUtf16(std::string_view text) {
  icu::UnicodeString s = fromUtf8(text);
  return std::u16string(reinterpret_cast<const char16_t*>(s.getBuffer()), static_cast<size_t>(s.length()));
}

// Format characters count as well, so the zero-width joiner U+200D is included along with tab and
// newline.
bool isControlChar(char32_t c) {
  int8_t t = u_charType(static_cast<UChar32>(c));
  return t == U_CONTROL_CHAR || t == U_FORMAT_CHAR;
}

bool isWhitespaceOrNewline(char32_t c) {
  // These are control characters by category, so the separator test below would miss them.
  if ((c >= 0x09 && c <= 0x0D) || c == 0x85) return true;
  int8_t t = u_charType(static_cast<UChar32>(c));
  return t == U_SPACE_SEPARATOR || t == U_LINE_SEPARATOR || t == U_PARAGRAPH_SEPARATOR;
}

bool isPunctuation(char32_t c) {
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_P_MASK) != 0;
}

bool isSymbol(char32_t c) {
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_S_MASK) != 0;
}

// Joins surrogate pairs and turns each unpaired surrogate into U+FFFD.
std::u32string scalarsOfUtf16(std::u16string_view units) {
  std::u32string scalars;
  for (size_t i = 0; i < units.size(); ++i) {
    char32_t unit = units[i];
    bool high = unit >= 0xD800 && unit <= 0xDBFF;
    if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; the increment consumes the low half,
      // so the loop does not visit it again.
      scalars.push_back(0x10000 + ((unit - 0xD800) << 10) + (units[++i] - 0xDC00));
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      scalars.push_back(0xFFFD);
    } else {
      scalars.push_back(unit);
    }
  }
  return scalars;
}

std::u32string toScalars(std::string_view text) {
  std::u32string out;
  // Each scalar takes at least one byte, so the byte count is an upper bound.
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  int32_t length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    UChar32 c;
    U8_NEXT(s, i, length, c);
    out.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
  }
  return out;
}

std::string fromScalars(std::u32string_view scalars) {
  std::string out;
  out.reserve(scalars.size());
  for (char32_t c : scalars) {
    uint8_t buf[4];
    int32_t n = 0;
    UBool error = false;
    U8_APPEND(buf, n, 4, static_cast<UChar32>(c), error);
    // Values with no UTF-8 form, such as surrogates or anything above U+10FFFF, are dropped
    // without a replacement.
    if (!error) out.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
  }
  return out;
}

// Trims by code point, so multi-byte spaces such as U+00A0 go too. Ill-formed bytes in the kept
// part come back as U+FFFD, and text of nothing but white space gives an empty string.
std::string trimWhitespace(std::string_view text) {
  std::u32string s = toScalars(text);
  size_t b = 0;
  size_t e = s.size();
  while (b < e && isWhitespaceOrNewline(s[b])) ++b;
  while (e > b && isWhitespaceOrNewline(s[e - 1])) --e;
  return fromScalars(std::u32string_view(s).substr(b, e - b));
}

}  // namespace tarnwick
