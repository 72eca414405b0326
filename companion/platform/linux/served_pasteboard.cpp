#include "companion/platform/linux/served_pasteboard.h"

namespace tarnwick::linux {

std::optional<size_t> ServedPasteboard::itemCount() {
  items_.clear();
  if (!thread_) return std::nullopt;
  ClipboardService* clipboard = clipboard_;
  ClipboardItems items = thread_->askLater<ClipboardItems>(
      [clipboard](Reply<ClipboardItems> reply) { clipboard->read(std::move(reply)); }, deadlineAfter(bounds_.read),
      std::nullopt);
  if (!items) return std::nullopt;
  items_ = std::move(*items);
  return items_.size();
}

void ServedPasteboard::clearContents() { write({}); }

bool ServedPasteboard::setString(const std::string& text) {
  PasteboardItem item;
  item.entries.emplace_back(kPasteboardTypeString, text);
  return write(std::move(item));
}

bool ServedPasteboard::writeObjects(const std::vector<PasteboardItem>& items) {
  return write(items.empty() ? PasteboardItem{} : items.front());
}

bool ServedPasteboard::write(PasteboardItem item) {
  items_.clear();
  if (!thread_) return false;
  ClipboardService* clipboard = clipboard_;
  return thread_->askLater<bool>(
      [clipboard, item = std::move(item)](Reply<bool> reply) mutable { clipboard->own(std::move(item), reply); },
      deadlineAfter(bounds_.write), false);
}

}  // namespace tarnwick::linux
