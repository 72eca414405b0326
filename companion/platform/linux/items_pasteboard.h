#pragma once
// The part of a pasteboard that every one-item clipboard shares: the items
// the last read found answer itemTypes and itemData until the next read or
// write.

#include <optional>
#include <string>
#include <vector>

#include "companion/platform/pasteboard.h"

namespace tarnwick::linux {

// A pasteboard that keeps what its last read found.
class ItemsPasteboard : public Pasteboard {
 public:
  std::vector<std::string> itemTypes(size_t item) override;
  std::optional<std::string> itemData(size_t item, const std::string& type) override;

 protected:
  // Set by a read, cleared by every read and write.
  std::vector<PasteboardItem> items_;
};

}  // namespace tarnwick::linux
