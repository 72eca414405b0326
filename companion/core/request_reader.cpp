#include "companion/core/request_reader.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "common/unicode.h"

namespace tarnwick {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A cursor over one line that checks it as JSON while reading it. It
// accepts exactly what the JSON library accepts: a leading byte order mark,
// blanks around tokens, numbers that stay finite as doubles, strings of
// valid UTF-8 with paired surrogate escapes.
class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  std::optional<RequestLine> read();

 private:
  bool atEnd() const { return at_ >= s_.size(); }
  // The current byte; NUL at the end, which starts no token.
  char peek() const { return atEnd() ? '\0' : s_[at_]; }
  void skipBlanks();
  bool take(char c);
  bool string(std::string* decoded);
  bool escape(std::string* decoded);
  std::optional<uint32_t> hex4();
  bool number(std::optional<int64_t>* id);
  bool literal(std::string_view word);
  bool value(int level);
  bool container(int level, char close);

  bool readId(std::optional<int64_t>& id);
  bool readMethod(std::optional<std::string>& method);
  // params receives the text of an object, or stays empty.
  bool readParams(std::string_view& params);

  std::string_view s_;
  size_t at_ = 0;
};

void Reader::skipBlanks() {
  while (!atEnd() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r')) ++at_;
}

bool Reader::take(char c) {
  if (peek() != c) return false;
  ++at_;
  return true;
}

// Reads a string from its opening quote; decoded, when given, receives its
// text with the escapes resolved.
bool Reader::string(std::string* decoded) {
  ++at_;
  size_t plain = at_;  // start of the bytes not yet copied to decoded
  for (;;) {
    if (atEnd()) return false;
    auto c = static_cast<unsigned char>(s_[at_]);
    if (isPlainStringByte(c)) {
      ++at_;
      continue;
    }
    if (c == '"') {
      if (decoded) decoded->append(s_.substr(plain, at_ - plain));
      ++at_;
      return true;
    }
    if (c == '\\') {
      if (decoded) decoded->append(s_.substr(plain, at_ - plain));
      if (!escape(decoded)) return false;
      plain = at_;
    } else if (c < 0x20) {
      return false;
    } else {
      size_t length = utf8SequenceLength(s_.substr(at_));
      if (length == 0) return false;
      at_ += length;
    }
  }
}

std::optional<uint32_t> Reader::hex4() {
  if (s_.size() - at_ < 4) return std::nullopt;
  uint32_t value = 0;
  auto [end, error] = std::from_chars(s_.data() + at_, s_.data() + at_ + 4, value, 16);
  // from_chars takes no sign, so four hex digits are exactly what it read.
  if (error != std::errc() || end != s_.data() + at_ + 4) return std::nullopt;
  at_ += 4;
  return value;
}

bool Reader::escape(std::string* decoded) {
  ++at_;
  if (atEnd()) return false;
  char c = s_[at_++];
  char simple = c == '"' ? '"' : c == '\\' ? '\\' : c == '/' ? '/' : c == 'b' ? '\b' : c == 'f' ? '\f'
              : c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : '\0';
  if (simple != '\0') {
    if (decoded) *decoded += simple;
    return true;
  }
  if (c != 'u') return false;
  std::optional<uint32_t> cp = hex4();
  if (!cp || (*cp >= 0xDC00 && *cp <= 0xDFFF)) return false;
  if (*cp >= 0xD800 && *cp <= 0xDBFF) {
    // A high surrogate counts only with the low one escaped right after it.
    if (s_.substr(at_, 2) != "\\u") return false;
    at_ += 2;
    std::optional<uint32_t> low = hex4();
    if (!low || *low < 0xDC00 || *low > 0xDFFF) return false;
    *cp = 0x10000 + ((*cp - 0xD800) << 10) + (*low - 0xDC00);
  }
  if (decoded) {
    char32_t scalar = *cp;
    *decoded += fromScalars(std::u32string_view(&scalar, 1));
  }
  return true;
}

// Reads a number; id, when given, receives the id it stands for, if any.
bool Reader::number(std::optional<int64_t>* id) {
  size_t start = at_;
  bool negative = take('-');
  if (!take('0')) {
    if (!isDigit(peek())) return false;
    while (isDigit(peek())) ++at_;
  }
  bool integral = true;
  if (take('.')) {
    if (!isDigit(peek())) return false;
    while (isDigit(peek())) ++at_;
    integral = false;
  }
  if (take('e') || take('E')) {
    if (!take('+')) take('-');
    if (!isDigit(peek())) return false;
    while (isDigit(peek())) ++at_;
    integral = false;
  }
  const char* first = s_.data() + start;
  const char* last = s_.data() + at_;
  if (integral) {
    int64_t exact = 0;
    if (std::from_chars(first, last, exact).ec == std::errc()) {
      if (id) *id = exact;
      return true;
    }
    // Too big for int64: the library keeps it as an unsigned integer when it
    // fits, else as a double.
    uint64_t unsignedValue = 0;
    if (!negative && std::from_chars(first, last, unsignedValue).ec == std::errc()) {
      if (id) id->reset();
      return true;
    }
  }
  // Parsed as the library does, so that what overflows there fails here.
  double value = std::strtod(std::string(first, last).c_str(), nullptr);
  if (!std::isfinite(value)) return false;
  if (id) *id = exactInt64(Json(value));
  return true;
}

bool Reader::literal(std::string_view word) {
  if (s_.substr(at_, word.size()) != word) return false;
  at_ += word.size();
  return true;
}

// Checks one value and moves past it; level is the nesting it has when it
// is an array or object (the request object itself is level 1).
bool Reader::value(int level) {
  switch (peek()) {
    case '{': return container(level, '}');
    case '[': return container(level, ']');
    case '"': return string(nullptr);
    case 't': return literal("true");
    case 'f': return literal("false");
    case 'n': return literal("null");
    default: return (peek() == '-' || isDigit(peek())) && number(nullptr);
  }
}

bool Reader::container(int level, char close) {
  if (level > kMaxJsonDepth) return false;
  ++at_;
  skipBlanks();
  if (take(close)) return true;
  for (;;) {
    if (close == '}') {
      if (peek() != '"' || !string(nullptr)) return false;
      skipBlanks();
      if (!take(':')) return false;
      skipBlanks();
    }
    if (!value(level + 1)) return false;
    skipBlanks();
    if (take(close)) return true;
    if (!take(',')) return false;
    skipBlanks();
  }
}

bool Reader::readId(std::optional<int64_t>& id) {
  id.reset();
  if (peek() == '-' || isDigit(peek())) return number(&id);
  return value(2);
}

bool Reader::readMethod(std::optional<std::string>& method) {
  method.reset();
  if (peek() != '"') return value(2);
  method.emplace();
  return string(&*method);
}

bool Reader::readParams(std::string_view& params) {
  size_t begin = at_;
  bool object = peek() == '{';
  if (!value(2)) return false;
  params = object ? s_.substr(begin, at_ - begin) : std::string_view();
  return true;
}

std::optional<RequestLine> Reader::read() {
  if (s_.starts_with(kByteOrderMark)) at_ = kByteOrderMark.size();
  skipBlanks();
  if (peek() != '{') return std::nullopt;
  ++at_;
  std::optional<int64_t> id;
  std::optional<std::string> method;
  std::string_view params;
  std::string key;
  skipBlanks();
  if (!take('}')) {
    for (;;) {
      key.clear();
      if (peek() != '"' || !string(&key)) return std::nullopt;
      skipBlanks();
      if (!take(':')) return std::nullopt;
      skipBlanks();
      bool ok = key == "id" ? readId(id) : key == "method" ? readMethod(method)
              : key == "params" ? readParams(params) : value(2);
      if (!ok) return std::nullopt;
      skipBlanks();
      if (take('}')) break;
      if (!take(',')) return std::nullopt;
      skipBlanks();
    }
  }
  skipBlanks();
  if (!atEnd() || !id || !method) return std::nullopt;
  RequestLine request{*id, std::move(*method), std::nullopt};
  if (!params.empty()) {
    Json object = Json::parse(params, nullptr, /*allow_exceptions=*/false);
    if (object.is_discarded()) return std::nullopt;
    request.params = std::move(object);
  }
  return request;
}

}  // namespace

std::optional<RequestLine> readRequestLine(std::string_view line) { return Reader(line).read(); }

}  // namespace tarnwick
