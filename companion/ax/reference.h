#pragma once
// Element references: the text that names a control of a snapshot so that a
// later request can act on it. "ax1:" + pid + ":" + signature + ":" + the
// child-index path from the front window, joined by ".".

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

// What a well-formed reference says; the path is not checked for range here.
struct ElementReference {
  int32_t pid = 0;
  std::string signature;
  std::vector<int64_t> path;
};

std::string axReference(int32_t pid, const std::string& signature, const std::vector<size_t>& path);

// Nothing when the text is not a well-formed reference.
std::optional<ElementReference> parseElementReference(const std::string& text);

}  // namespace tarnwick
