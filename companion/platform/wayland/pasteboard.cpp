/*
 * Turns blocking pasteboard calls into work for the clipboard thread. Each read or write posts a
 * task holding a shared slot, and the caller waits on that slot for a bounded time. Reading stores
 * the items in this object, where the type and data queries find them without another trip to the
 * thread. Both reading and writing first drop the items stored before.
 */
#include "companion/platform/wayland/pasteboard.h"

#include "companion/platform/wayland/clipboard_service.h"
#include "companion/platform/wayland/clipboard_thread.h"
#include "companion/platform/x11/backend_thread.h"

namespace tarnwick::wayland {
namespace {

using x11::Handoff;

// The clipboard thread keeps its own bounds; this margin only guards
// against a thread that does not answer at all.
constexpr std::chrono::milliseconds kHandoffMargin{500};

}  // namespace

std::unique_ptr<WaylandPasteboard> WaylandPasteboard::open(const char* displayName) {
  std::unique_ptr<ClipboardThread> thread = ClipboardThread::open(displayName);
  if (!thread) return nullptr;
  std::unique_ptr<ClipboardService> service = ClipboardService::create(*thread);
  if (!service) return nullptr;
  // Ownership moves to the thread here; the reference stays usable for as long as the thread
  // object is kept. The service is added before the thread starts.
  ClipboardService& kept = thread->add(std::move(service));
  thread->start();
  return std::unique_ptr<WaylandPasteboard>(new WaylandPasteboard(std::move(thread), &kept));
}

WaylandPasteboard::WaylandPasteboard(std::unique_ptr<ClipboardThread> thread, ClipboardService* service)
    : thread_(std::move(thread)), service_(service) {}

WaylandPasteboard::~WaylandPasteboard() = default;

std::optional<size_t> WaylandPasteboard::itemCount() {
  items_.clear();
  // Shared with the task, so an answer that comes after the wait has ended still has somewhere to
  // go.
  auto slot = std::make_shared<Handoff<ClipboardItems>>();
  ClipboardService* service = service_;
  thread_->post([slot, service] { service->reader().start([slot](ClipboardItems items) { slot->give(items); }); });
  std::optional<ClipboardItems> items = slot->take(kRoundtripBound + kReadBound + kHandoffMargin);
  // The outer value is missing when no answer came in time, the inner one when the read itself
  // brought nothing.
  if (!items || !*items) return std::nullopt;
  items_ = std::move(**items);
  return items_.size();
}

std::vector<std::string> WaylandPasteboard::itemTypes(size_t item) {
  std::vector<std::string> types;
  if (item < items_.size()) {
    for (const auto& entry : items_[item].entries) types.push_back(entry.first);
  }
  return types;
}

// When a type occurs twice, the first entry answers.
std::optional<std::string> WaylandPasteboard::itemData(size_t item, const std::string& type) {
  if (item >= items_.size()) return std::nullopt;
  for (const auto& entry : items_[item].entries) {
    if (entry.first == type) return entry.second;
  }
  return std::nullopt;
}

// Writes an item without entries, just as writeObjects does for an empty list.
void WaylandPasteboard::clearContents() { write({}); }

bool WaylandPasteboard::setString(const std::string& text) {
  PasteboardItem item;
  item.entries.emplace_back(kPasteboardTypeString, text);
  return write(std::move(item));
}

bool WaylandPasteboard::writeObjects(const std::vector<PasteboardItem>& items) {
  return write(items.empty() ? PasteboardItem{} : items.front());
}

bool WaylandPasteboard::write(PasteboardItem item) {
  items_.clear();
  auto slot = std::make_shared<Handoff<bool>>();
  ClipboardService* service = service_;
  // The lambda is mutable so that the captured item can be moved on instead of copied.
  thread_->post([slot, service, item = std::move(item)]() mutable {
    service->owner().own(std::move(item), [slot](bool owned) { slot->give(owned); });
  });
  // No answer in time counts as failure, but the posted task is not withdrawn, so false does not
  // prove that the selection stayed as it was.
  return slot->take(kRoundtripBound + kHandoffMargin).value_or(false);
}

}  // namespace tarnwick::wayland
