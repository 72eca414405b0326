#pragma once
// The clipboard on the backend thread: the reader and the owner, sharing
// the connection's atoms, seen by the thread's events as one service.

#include "companion/platform/linux/clipboard_service.h"
#include "companion/platform/x11/backend_thread.h"
#include "companion/platform/x11/clipboard_atoms.h"
#include "companion/platform/x11/clipboard_owner.h"
#include "companion/platform/x11/clipboard_reader.h"

namespace tarnwick::x11 {

// Reading, owning and serving CLIPBOARD; every call on the backend thread.
// The thread keeps the owner's and the reader's deadlines itself.
class ClipboardService : public BackendService, public linux::ClipboardService {
 public:
  explicit ClipboardService(BackendThread& backend)
      : names_(backend.xcb()), owner_(backend, names_), reader_(backend, names_, owner_) {
    backend.jobs().add(owner_);
    backend.jobs().add(reader_);
  }

  void read(std::function<void(ClipboardItems)> done) override { reader_.start(std::move(done)); }
  void own(PasteboardItem item, std::function<void(bool)> done) override {
    owner_.own(std::move(item), std::move(done));
  }

  bool handle(const xcb_generic_event_t& event) override {
    return owner_.handle(event) || reader_.handle(event);
  }

 private:
  AtomNames names_;
  ClipboardOwner owner_;
  ClipboardReader reader_;
};

}  // namespace tarnwick::x11
