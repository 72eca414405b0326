#pragma once
// The general pasteboard: items, each with typed data.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarnwick {

inline constexpr const char* kPasteboardTypeString = "public.utf8-plain-text";

// One item to write: (type identifier, data) pairs in order.
struct PasteboardItem {
  std::vector<std::pair<std::string, std::string>> entries;
};

// The pasteboard operations. Items are addressed by their place in the
// current contents.
class Pasteboard {
 public:
  virtual ~Pasteboard() = default;
  // The number of items, or nothing when the items cannot be had.
  virtual std::optional<size_t> itemCount() = 0;
  virtual std::vector<std::string> itemTypes(size_t item) = 0;
  // The data of one type of one item; nothing when it cannot be read.
  virtual std::optional<std::string> itemData(size_t item, const std::string& type) = 0;
  virtual void clearContents() = 0;
  // Puts the text as a plain string; whether that worked.
  virtual bool setString(const std::string& text) = 0;
  // Writes all items at once; whether that worked.
  virtual bool writeObjects(const std::vector<PasteboardItem>& items) = 0;
};

}  // namespace tarnwick
