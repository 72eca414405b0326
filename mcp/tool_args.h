#pragma once
// Reads a tool call's arguments strictly: a value of the wrong type or out
// of range is an error that names the argument, unlike the companion's own
// lenient parameters, so that an agent learns what it got wrong.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"

namespace tarnwick::mcp {

// The arguments object of one call and the first error met while reading it.
class ToolArgs {
 public:
  explicit ToolArgs(const Json& arguments) : args_(arguments) {}

  bool has(const char* name) const { return args_.is_object() && args_.contains(name); }
  // Each reader gives nothing when the argument is absent (an error when it
  // is required) or unusable (always an error).
  std::optional<double> number(const char* name, bool required);
  std::optional<bool> boolean(const char* name);
  std::optional<int64_t> integer(const char* name, bool required, int64_t min, int64_t max);
  std::optional<std::string> string(const char* name, bool required, size_t minLength = 0);
  std::optional<std::string> oneOf(const char* name, bool required, const std::vector<std::string>& values);
  std::optional<std::vector<std::string>> strings(const char* name, bool required, size_t minItems,
                                                  size_t maxItems);

  // Records an error found by the caller (the first one wins).
  void fail(std::string message);
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  const Json* find(const char* name, bool required);
  const Json& args_;
  std::string error_;
};

// Arguments already checked, read with a fallback for absent or null ones.
int64_t integerOr(const Json& arguments, const char* name, int64_t fallback);
double numberOr(const Json& arguments, const char* name, double fallback);
bool flagOr(const Json& arguments, const char* name, bool fallback);

}  // namespace tarnwick::mcp
