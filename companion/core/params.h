#pragma once
// Reads a request's parameters leniently: a value of the wrong JSON type
// counts as missing.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"

namespace tarnwick {

// A view of the optional params object of one request.
class Params {
 public:
  explicit Params(const Json* object) : object_(object) {}

  // Any JSON number, as a double.
  std::optional<double> number(const char* key) const;
  // A number with an integral value that fits a signed 64-bit integer.
  std::optional<int64_t> integer(const char* key) const;
  std::optional<std::string> string(const char* key) const;
  // An array whose elements are all strings.
  std::optional<std::vector<std::string>> stringList(const char* key) const;
  // The params object as received, or none.
  const Json* raw() const { return object_; }

 private:
  const Json* find(const char* key) const;
  const Json* object_;
};

}  // namespace tarnwick
