#include "mcp/tool_args.h"

#include <cmath>

#include "common/unicode.h"

namespace tarnwick::mcp {

void ToolArgs::fail(std::string message) {
  // Callers go on reading after a failure, so a later message must not replace the one already
  // recorded.
  if (error_.empty()) error_ = std::move(message);
}

const Json* ToolArgs::find(const char* name, bool required) {
  // A JSON null counts as absent. The pointer leads into the caller's object, which must outlive
  // this reader.
  if (has(name) && !args_.at(name).is_null()) return &args_.at(name);
  if (required) fail(std::string("missing argument '") + name + "'");
  return nullptr;
}

std::optional<double> ToolArgs::number(const char* name, bool required) {
  const Json* value = find(name, required);
  if (!value) return std::nullopt;
  // The type is tested first because get<double>() throws on a value that is not a number.
  if (!value->is_number() || !std::isfinite(value->get<double>())) {
    fail(std::string("'") + name + "' must be a finite number");
    return std::nullopt;
  }
  return value->get<double>();
}

std::optional<bool> ToolArgs::boolean(const char* name) {
  const Json* value = find(name, false);
  if (!value) return std::nullopt;
  if (!value->is_boolean()) {
    fail(std::string("'") + name + "' must be true or false");
    return std::nullopt;
  }
  return value->get<bool>();
}

std::optional<int64_t> ToolArgs::integer(const char* name, bool required, int64_t min, int64_t max) {
  const Json* value = find(name, required);
  if (!value) return std::nullopt;
  std::optional<int64_t> n = exactInt64(*value);
  // Both limits are allowed values: with 1 to 3, a 3 passes and a 4 fails.
  if (!n || *n < min || *n > max) {
    fail(std::string("'") + name + "' must be an integer from " + std::to_string(min) + " to " + std::to_string(max));
    return std::nullopt;
  }
  return n;
}

std::optional<std::string> ToolArgs::string(const char* name, bool required, size_t minLength) {
  const Json* value = find(name, required);
  if (!value) return std::nullopt;
  if (!value->is_string()) {
    fail(std::string("'") + name + "' must be a string");
    return std::nullopt;
  }
  std::string text = value->get<std::string>();
  if (text.size() < minLength) {
    fail(std::string("'") + name + "' must not be empty");
    return std::nullopt;
  }
  return text;
}

std::optional<std::string> ToolArgs::oneOf(const char* name, bool required, const std::vector<std::string>& values) {
  std::optional<std::string> text = string(name, required);
  if (!text) return std::nullopt;
  std::string lower = lowerDefault(*text);
  for (const std::string& value : values) {
    // Returns the listed spelling, so "RIGHT" comes back as "right". Entries in values must be
    // lower case to match.
    if (lower == value) return value;
  }
  std::string list;
  for (const std::string& value : values) list += (list.empty() ? "" : ", ") + value;
  fail(std::string("'") + name + "' must be one of " + list);
  return std::nullopt;
}

std::optional<std::vector<std::string>> ToolArgs::strings(const char* name, bool required, size_t minItems,
                                                          size_t maxItems) {
  const Json* value = find(name, required);
  if (!value) return std::nullopt;
  std::vector<std::string> items;
  if (value->is_array()) {
    for (const Json& item : *value) {
      // Stopping here leaves items shorter than the array: ["File", 3] gives 1 item of 2 and is
      // refused below.
      if (!item.is_string()) break;
      items.push_back(item.get<std::string>());
    }
  }
  if (!value->is_array() || items.size() != value->size() || items.size() < minItems || items.size() > maxItems) {
    fail(std::string("'") + name + "' must be a list of " + std::to_string(minItems) + " to " +
         std::to_string(maxItems) + " strings");
    return std::nullopt;
  }
  return items;
}

int64_t integerOr(const Json& arguments, const char* name, int64_t fallback) {
  auto it = arguments.find(name);
  if (it == arguments.end()) return fallback;
  return exactInt64(*it).value_or(fallback);
}

double numberOr(const Json& arguments, const char* name, double fallback) {
  auto it = arguments.find(name);
  return it != arguments.end() && it->is_number() ? it->get<double>() : fallback;
}

bool flagOr(const Json& arguments, const char* name, bool fallback) {
  auto it = arguments.find(name);
  return it != arguments.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

}  // namespace tarnwick::mcp
