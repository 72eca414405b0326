#pragma once
// The clipboard on the clipboard thread: the seat's device, the owner and
// the reader, seen by the thread as one waiter.

#include <memory>

#include "companion/platform/wayland/clipboard_thread.h"
#include "companion/platform/wayland/selection_device.h"
#include "companion/platform/wayland/selection_owner.h"
#include "companion/platform/wayland/selection_reader.h"

namespace tarnwick::wayland {

// Reading, owning and serving the selection; every call on the clipboard
// thread.
class ClipboardService : public ClipboardWaiter {
 public:
  // Nothing when the compositor offers no data control (or no seat).
  static std::unique_ptr<ClipboardService> create(ClipboardThread& thread) {
    std::unique_ptr<SelectionDevice> device = SelectionDevice::create(thread.display());
    if (!device) return nullptr;
    return std::unique_ptr<ClipboardService>(new ClipboardService(thread, std::move(device)));
  }

  SelectionReader& reader() { return reader_; }
  SelectionOwner& owner() { return owner_; }

  void watch(std::vector<pollfd>& fds) const override {
    owner_.watch(fds);
    reader_.watch(fds);
  }
  void ready(int fd) override {
    owner_.ready(fd);
    reader_.ready(fd);
  }
  std::optional<ClipboardClock::time_point> deadline() const override {
    std::optional<ClipboardClock::time_point> a = owner_.deadline(), b = reader_.deadline();
    if (a && b) return std::min(*a, *b);
    return a ? a : b;
  }
  void expire(ClipboardClock::time_point now) override {
    owner_.expire(now);
    reader_.expire(now);
  }
  void lost() override {
    owner_.lost();
    reader_.lost();
  }

 private:
  ClipboardService(ClipboardThread& thread, std::unique_ptr<SelectionDevice> device)
      : device_(std::move(device)), owner_(thread, *device_), reader_(thread, *device_, owner_) {
    device_->onChange([this] { reader_.selectionChanged(); });
  }

  // Declared first: the owner and the reader destroy their objects before
  // the device goes.
  std::unique_ptr<SelectionDevice> device_;
  SelectionOwner owner_;
  SelectionReader reader_;
};

}  // namespace tarnwick::wayland
