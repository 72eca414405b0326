/*
 * Looks up one key per read and hands back a typed copy, or an empty optional when the key is
 * absent, has another type or the params are no object.
 */
#include "companion/core/params.h"

namespace tarnwick {

// The pointer leads into the caller's object and holds only while that object lives unchanged.
const Json* Params::find(const char* key) const {
  if (!object_ || !object_->is_object()) return nullptr;
  auto it = object_->find(key);
  return it == object_->end() ? nullptr : &*it;
}

std::optional<double> Params::number(const char* key) const {
  const Json* v = find(key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

std::optional<int64_t> Params::integer(const char* key) const {
  const Json* v = find(key);
  return v ? exactInt64(*v) : std::nullopt;
}

std::optional<std::string> Params::string(const char* key) const {
  const Json* v = find(key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<std::vector<std::string>> Params::stringList(const char* key) const {
  const Json* v = find(key);
  if (!v || !v->is_array()) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(v->size());
  for (const Json& e : *v) {
    // One element of another type voids the whole list: ["cmd",1] gives nothing rather than a list
    // of "cmd".
    if (!e.is_string()) return std::nullopt;
    out.push_back(e.get<std::string>());
  }
  return out;
}

}  // namespace tarnwick
