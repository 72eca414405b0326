/*
 * Turns pasteboard calls into jobs posted to the backend thread, then blocks on a shared slot
 * until the reader or owner there fills it or the wait runs out. itemCount has to come first,
 * since it alone fills items_, from which itemTypes and itemData answer without going to X. Every
 * write empties items_, so the contents must be counted again afterwards.
 */
#include "companion/platform/x11/clipboard.h"

#include <memory>

namespace tarnwick::x11 {
namespace {

// The backend thread keeps its own bounds; this margin only guards against
// a thread that does not answer at all.
constexpr std::chrono::milliseconds kHandoffMargin{500};

}  // namespace

std::optional<size_t> X11Pasteboard::itemCount() {
  items_.clear();
  if (!backend_) return std::nullopt;
  auto slot = std::make_shared<Handoff<ClipboardItems>>();
  ClipboardService* service = service_;
  // The job holds its own reference to the slot, so an answer that comes after this thread stopped
  // waiting still has somewhere to go.
  backend_->post([slot, service] { service->reader().start([slot](ClipboardItems items) { slot->give(items); }); });
  std::optional<ClipboardItems> items = slot->take(kReadBound + kHandoffMargin);
  // The outer optional is empty on a timeout, the inner one when the read failed. A clipboard
  // without owner passes both and counts 0 items.
  if (!items || !*items) return std::nullopt;
  items_ = std::move(**items);
  return items_.size();
}

std::vector<std::string> X11Pasteboard::itemTypes(size_t item) {
  std::vector<std::string> types;
  if (item < items_.size()) {
    for (const auto& entry : items_[item].entries) types.push_back(entry.first);
  }
  return types;
}

std::optional<std::string> X11Pasteboard::itemData(size_t item, const std::string& type) {
  if (item >= items_.size()) return std::nullopt;
  for (const auto& entry : items_[item].entries) {
    if (entry.first == type) return entry.second;
  }
  return std::nullopt;
}

void X11Pasteboard::clearContents() { write({}); }

bool X11Pasteboard::setString(const std::string& text) {
  PasteboardItem item;
  item.entries.emplace_back(kPasteboardTypeString, text);
  return write(std::move(item));
}

bool X11Pasteboard::writeObjects(const std::vector<PasteboardItem>& items) {
  return write(items.empty() ? PasteboardItem{} : items.front());
}

bool X11Pasteboard::write(PasteboardItem item) {
  items_.clear();
  if (!backend_) return false;
  auto slot = std::make_shared<Handoff<bool>>();
  ClipboardService* service = service_;
  backend_->post([slot, service, item = std::move(item)]() mutable {
    service->owner().own(std::move(item), [slot](bool owned) { slot->give(owned); });
  });
  // Waits at most 1000 + 500 ms; no answer by then counts as not written.
  return slot->take(kSelectionStepBound + kHandoffMargin).value_or(false);
}

}  // namespace tarnwick::x11
