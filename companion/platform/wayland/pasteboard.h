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

#include "companion/platform/linux/served_pasteboard.h"

namespace tarnwick::wayland {

class ClipboardThread;
class ClipboardService;

// The general pasteboard as the seat's selection, with the thread that
// serves it.
class WaylandPasteboard : public linux::ServedPasteboard {
 public:
  // Connects to the compositor named by WAYLAND_DISPLAY (or the given name)
  // and starts the clipboard thread; nothing when no compositor answers or
  // it offers no data control or no seat.
  static std::unique_ptr<WaylandPasteboard> open(const char* displayName = nullptr);
  // Stops and joins the thread; a selection we own goes with the connection.
  ~WaylandPasteboard() override;
  // How many times another client was served the whole data of a type we
  // offered (a paste that went through reads it); any thread.
  uint64_t sendsServed() const;

 private:
  WaylandPasteboard(std::unique_ptr<ClipboardThread> thread, ClipboardService* service);

  std::unique_ptr<ClipboardThread> thread_;
  ClipboardService* service_;
};

}  // namespace tarnwick::wayland
