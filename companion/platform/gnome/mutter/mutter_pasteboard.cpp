#include "companion/platform/gnome/mutter/mutter_pasteboard.h"

namespace tarnwick::mutter {

std::optional<size_t> MutterPasteboard::itemCount() {
  items_.clear();
  SelectionItems items = session_.readSelection();
  if (!items) return std::nullopt;
  items_ = std::move(*items);
  return items_.size();
}

void MutterPasteboard::clearContents() { setString(""); }

bool MutterPasteboard::setString(const std::string& text) {
  PasteboardItem item;
  item.entries.emplace_back(kPasteboardTypeString, text);
  return writeObjects({item});
}

bool MutterPasteboard::writeObjects(const std::vector<PasteboardItem>& items) {
  items_.clear();
  if (items.empty() || items.front().entries.empty()) return false;
  return session_.setSelection(items.front());
}

}  // namespace tarnwick::mutter
