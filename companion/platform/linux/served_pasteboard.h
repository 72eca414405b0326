#pragma once
// The pasteboard service of a clipboard served on a service thread, called
// on the request thread. The clipboard is one item; every call here waits
// a bounded time for the thread's answer, and reports nothing or failure
// without one.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "companion/platform/linux/clipboard_service.h"
#include "companion/platform/linux/items_pasteboard.h"
#include "companion/platform/linux/service_thread.h"

namespace tarnwick::linux {

// How long the thread may take to answer a read and a write.
struct ClipboardBounds {
  std::chrono::milliseconds read;
  std::chrono::milliseconds write;
};

// The general pasteboard as one clipboard item. Without a thread there is
// no pasteboard.
class ServedPasteboard : public ItemsPasteboard {
 public:
  ServedPasteboard(ServiceThread* thread, ClipboardService* clipboard, ClipboardBounds bounds)
      : thread_(thread), clipboard_(clipboard), bounds_(bounds) {}

  // Reads the clipboard afresh (every offered type); the items read answer
  // itemTypes and itemData until the next call. Nothing when the owner
  // does not answer within the bound.
  std::optional<size_t> itemCount() override;
  void clearContents() override;
  bool setString(const std::string& text) override;
  // The clipboard is one item: the first item is written, the others are
  // dropped.
  bool writeObjects(const std::vector<PasteboardItem>& items) override;

 private:
  bool write(PasteboardItem item);

  ServiceThread* thread_;
  ClipboardService* clipboard_;  // served by thread_
  ClipboardBounds bounds_;
};

}  // namespace tarnwick::linux
