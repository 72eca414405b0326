#pragma once
// The clipboard on the clipboard thread: the seat's device, the owner and
// the reader, seen by the thread's descriptors as one waiter.

#include <memory>

#include "companion/platform/linux/clipboard_service.h"
#include "companion/platform/wayland/clipboard_thread.h"
#include "companion/platform/wayland/selection_device.h"
#include "companion/platform/wayland/selection_owner.h"
#include "companion/platform/wayland/selection_reader.h"

namespace tarnwick::wayland {

// Reading, owning and serving the selection; every call on the clipboard
// thread. The thread keeps the owner's and the reader's deadlines itself.
class ClipboardService : public ClipboardWaiter, public linux::ClipboardService {
 public:
  // Nothing when the compositor offers no data control (or no seat).
  static std::unique_ptr<ClipboardService> create(ClipboardThread& thread) {
    std::unique_ptr<SelectionDevice> device = SelectionDevice::create(thread.display());
    if (!device) return nullptr;
    return std::unique_ptr<ClipboardService>(new ClipboardService(thread, std::move(device)));
  }

  void read(std::function<void(ClipboardItems)> done) override { reader_.start(std::move(done)); }
  void own(PasteboardItem item, std::function<void(bool)> done) override {
    owner_.own(std::move(item), std::move(done));
  }

  // Readers served our data so far (any thread).
  uint64_t sendsServed() const { return owner_.served(); }

  void watch(std::vector<pollfd>& fds) const override {
    owner_.watch(fds);
    reader_.watch(fds);
  }
  void ready(int fd) override {
    owner_.ready(fd);
    reader_.ready(fd);
  }

 private:
  ClipboardService(ClipboardThread& thread, std::unique_ptr<SelectionDevice> device)
      : device_(std::move(device)), owner_(thread, *device_), reader_(thread, *device_, owner_) {
    thread.jobs().add(owner_);
    thread.jobs().add(reader_);
    device_->onChange([this] { reader_.selectionChanged(); });
  }

  // Declared first: the owner and the reader destroy their objects before
  // the device goes.
  std::unique_ptr<SelectionDevice> device_;
  SelectionOwner owner_;
  SelectionReader reader_;
};

}  // namespace tarnwick::wayland
