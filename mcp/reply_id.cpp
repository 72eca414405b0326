#include "mcp/reply_id.h"

#include <limits>

#include "common/json.h"

namespace tarnwick::mcp {
namespace {

// Follows the parse until the top-level "id" has its value, then stops it.
class IdReader : public nlohmann::json_sax<Json> {
 public:
  std::optional<int64_t> id;

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t n) override {
    if (atId_) id = n;
    return value();
  }
  bool number_unsigned(number_unsigned_t n) override {
    if (atId_ && n <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) id = static_cast<int64_t>(n);
    return value();
  }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool string(string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool start_object(std::size_t) override { return open(true); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_array() override { return close(); }
  bool key(string_t& name) override {
    atId_ = depth_ == 1 && name == "id";
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // A value ends the parse when it was the id's.
  bool value() { return !atId_; }
  bool open(bool object) {
    if (depth_ == 0 && !object) return false;  // not an object
    if (atId_) return false;                   // the id is no integer
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  int depth_ = 0;
  bool atId_ = false;
};

}  // namespace

std::optional<int64_t> replyId(std::string_view line) {
  IdReader reader;
  Json::sax_parse(line, &reader, Json::input_format_t::json, false);
  return reader.id;
}

}  // namespace tarnwick::mcp
