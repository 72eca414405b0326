#include "companion/platform/kde/clipboard_typing.h"

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "companion/platform/diagnostics.h"

namespace tarnwick::kde {
namespace {

constexpr uint32_t kEvdevLeftControl = 29;
// How long the focused client may take to ask for the text after the
// shortcut: a client that asks later pastes what the clipboard then holds,
// the user's own contents, so it counts as not typed.
constexpr std::chrono::milliseconds kServeBound{1500};
constexpr std::chrono::milliseconds kServeStep{5};
// A client reads the text on its own time after it was served: GTK drops a
// read still under way when the selection changes, so the clipboard is
// given back only after this.
constexpr std::chrono::milliseconds kTakeSettle{350};

// Every item with every type's data; nothing when the clipboard cannot be
// read (then it could not be put back).
std::optional<std::vector<PasteboardItem>> savedClipboard(Pasteboard& pasteboard) {
  std::optional<size_t> count = pasteboard.itemCount();
  if (!count) return std::nullopt;
  std::vector<PasteboardItem> items;
  for (size_t i = 0; i < *count; ++i) {
    PasteboardItem item;
    for (const std::string& type : pasteboard.itemTypes(i)) {
      std::optional<std::string> data = pasteboard.itemData(i, type);
      if (!data) return std::nullopt;
      item.entries.emplace_back(type, *data);
    }
    items.push_back(std::move(item));
  }
  return items;
}

bool putBack(Pasteboard& pasteboard, const std::vector<PasteboardItem>& items) {
  pasteboard.clearContents();
  return items.empty() || pasteboard.writeObjects(items);
}

}  // namespace

bool ClipboardTyping::type(const std::string& text) {
  std::optional<std::vector<PasteboardItem>> saved = savedClipboard(pasteboard_);
  if (!saved) {
    log("typing by paste: the clipboard could not be read, so it is left alone and \"" + text + "\" is not typed");
    return false;
  }
  uint64_t before = pasteboard_.sendsServed();
  bool served = false;
  if (pasteboard_.setString(text)) {
    uint32_t v = keyOfV_();
    input_.key(kEvdevLeftControl, true);
    input_.key(v, true);
    input_.key(v, false);
    input_.key(kEvdevLeftControl, false);
    served = display_.roundtrip() && awaitServed(before);
    if (served) std::this_thread::sleep_for(kTakeSettle);
    if (!served) log("typing by paste: no client read \"" + text + "\" from the clipboard after Control+V");
  } else {
    log("typing by paste: the clipboard did not take \"" + text + "\"");
  }
  if (!putBack(pasteboard_, *saved)) log("typing by paste: the clipboard's contents could not be written back");
  return served;
}

bool ClipboardTyping::awaitServed(uint64_t before) {
  auto deadline = std::chrono::steady_clock::now() + kServeBound;
  while (pasteboard_.sendsServed() == before) {
    if (std::chrono::steady_clock::now() >= deadline || !display_.alive()) return false;
    std::this_thread::sleep_for(kServeStep);
  }
  return true;
}

}  // namespace tarnwick::kde
