#pragma once
// Reading the selection's one item on the clipboard thread: each offered
// type through a pipe of its own, read to its end without blocking. Every
// wait is bounded.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "companion/platform/linux/clipboard_service.h"
#include "companion/platform/pasteboard.h"
#include "companion/platform/wayland/clipboard_thread.h"
#include "companion/platform/wayland/selection_device.h"
#include "companion/platform/wayland/selection_owner.h"
#include "companion/platform/wayland/selection_steps.h"

namespace tarnwick::wayland {

// The most one type may wait for the owner's next bytes.
inline constexpr std::chrono::milliseconds kReadStepBound{1000};
// The most a whole read may take.
inline constexpr std::chrono::milliseconds kReadBound{2000};

using linux::ClipboardItems;

// One read at a time of the selection's contents.
class SelectionReader : public ClipboardWaiter {
 public:
  SelectionReader(ClipboardThread& thread, SelectionDevice& device, const SelectionOwner& owner)
      : thread_(thread), device_(device), owner_(owner) {}
  ~SelectionReader() override { closePipe(); }

  // Starts a read; `done` is called once, on the clipboard thread. A read
  // still running is given up first.
  void start(std::function<void(ClipboardItems)> done);
  // The selection changed: a read under way starts again on the new one,
  // within the same bound.
  void selectionChanged();

  void watch(std::vector<pollfd>& fds) const override;
  void ready(int fd) override;
  std::optional<ClipboardClock::time_point> deadline() const override;
  void expire(ClipboardClock::time_point now) override;
  void lost() override { finish(std::nullopt); }

 private:
  void begin();
  void next();
  void closePipe();
  void finish(ClipboardItems items);

  ClipboardThread& thread_;
  SelectionDevice& device_;
  const SelectionOwner& owner_;
  uint64_t read_ = 0;      // the read under way (a round trip answering a read given up is ignored)
  bool reading_ = false;   // receiving types, after the round trip
  std::function<void(ClipboardItems)> done_;
  uint64_t offer_ = 0;
  std::vector<ReadStep> steps_;
  size_t step_ = 0;
  int pipe_ = -1;
  std::string incoming_;
  PasteboardItem item_;
  ClipboardClock::time_point stepDeadline_, readDeadline_;
};

}  // namespace tarnwick::wayland
