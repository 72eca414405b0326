#pragma once
// Unicode text services on ICU: validation, grapheme clusters, NFKC,
// default lower-casing, general-category classes, canonical equivalence.
// All text is UTF-8 in std::string.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// The length of the well-formed UTF-8 sequence the bytes start with, or 0
// when they start with none (or are empty).
size_t utf8SequenceLength(std::string_view bytes);

// Decodes bytes as UTF-8, replacing each ill-formed sequence by U+FFFD.
std::string decodeUtf8Lossy(std::string_view bytes);

// The text's extended grapheme clusters (user-perceived characters), in
// order; CR LF is one cluster.
std::vector<std::string> graphemeClusters(std::string_view text);
size_t graphemeCount(std::string_view text);

// The first `count` grapheme clusters of the text.
std::string graphemePrefix(std::string_view text, size_t count);

std::string nfkc(std::string_view text);
std::string nfd(std::string_view text);

// Unicode default case mapping to lower case, independent of locale.
std::string lowerDefault(std::string_view text);

// Canonical equivalence: equal after canonical decomposition.
bool canonicallyEqual(std::string_view a, std::string_view b);

std::u16string toUtf16(std::string_view text);

// Category classes of one scalar.
bool isControlChar(char32_t c);          // Cc, Cf
bool isWhitespaceOrNewline(char32_t c);  // Z*, U+0009..U+000D, U+0085
bool isPunctuation(char32_t c);          // P*
bool isSymbol(char32_t c);               // S*

// The scalars of valid UTF-8 text.
std::u32string toScalars(std::string_view text);
// The scalars of UTF-16 text; a lone surrogate becomes U+FFFD.
std::u32string scalarsOfUtf16(std::u16string_view units);
std::string fromScalars(std::u32string_view scalars);

// Removes whitespace and newlines from both ends.
std::string trimWhitespace(std::string_view text);

}  // namespace tarnwick
