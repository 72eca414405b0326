#pragma once
// The request fields as read through the whole JSON document, the slow and
// obvious way; the request reader must agree with it on every line.

#include <optional>
#include <string_view>

#include "common/json.h"
#include "companion/core/request_reader.h"

namespace tarnwick::testing {

inline std::optional<RequestLine> referenceRequestLine(std::string_view line) {
  std::optional<Json> request = parseJson(line);
  if (!request || !request->is_object()) return std::nullopt;
  auto id = request->find("id");
  auto method = request->find("method");
  if (id == request->end() || method == request->end() || !method->is_string()) return std::nullopt;
  std::optional<int64_t> exact = exactInt64(*id);
  if (!exact) return std::nullopt;
  RequestLine result{*exact, method->get<std::string>(), std::nullopt};
  if (auto params = request->find("params"); params != request->end() && params->is_object()) result.params = *params;
  return result;
}

// Whether two readings agree: both bad, or the same id, method and params.
inline bool sameRequest(const std::optional<RequestLine>& a, const std::optional<RequestLine>& b) {
  if (!a || !b) return !a && !b;
  return a->id == b->id && a->method == b->method && a->params == b->params;
}

}  // namespace tarnwick::testing
