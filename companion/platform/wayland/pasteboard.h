#pragma once
// The pasteboard service of a wlroots compositor, through its data-control
// protocol (no focus needed), called on the request thread. The selection
// is one item; a thread of its own with a connection of its own reads,
// owns and serves it, and every call here waits a bounded time for its
// answer. When the compositor goes away every call reports nothing or
// failure.
//
//   std::unique_ptr<WaylandPasteboard> pasteboard = WaylandPasteboard::open();
//   // null: no compositor answers, or it offers no zwlr_data_control_manager_v1

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "companion/platform/pasteboard.h"

namespace tarnwick::wayland {

class ClipboardThread;
class ClipboardService;

// The general pasteboard as the seat's selection.
class WaylandPasteboard : public Pasteboard {
 public:
  // Connects to the compositor named by WAYLAND_DISPLAY (or the given name)
  // and starts the clipboard thread; nothing when no compositor answers or
  // it offers no data control or no seat.
  static std::unique_ptr<WaylandPasteboard> open(const char* displayName = nullptr);
  // Stops and joins the thread; a selection we own goes with the connection.
  ~WaylandPasteboard() override;

  // Reads the selection afresh (every offered type); the items read answer
  // itemTypes and itemData until the next call. Nothing when the owner
  // does not answer within the bound.
  std::optional<size_t> itemCount() override;
  std::vector<std::string> itemTypes(size_t item) override;
  std::optional<std::string> itemData(size_t item, const std::string& type) override;
  void clearContents() override;
  bool setString(const std::string& text) override;
  // The selection is one item: the first item is written, the others are
  // dropped.
  bool writeObjects(const std::vector<PasteboardItem>& items) override;

 private:
  WaylandPasteboard(std::unique_ptr<ClipboardThread> thread, ClipboardService* service);
  bool write(PasteboardItem item);

  std::unique_ptr<ClipboardThread> thread_;
  ClipboardService* service_;  // owned by thread_
  std::vector<PasteboardItem> items_;
};

}  // namespace tarnwick::wayland
