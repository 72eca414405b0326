#pragma once
// The clipboard on the backend thread: the reader and the owner, sharing
// the connection's atoms, seen by the thread as one service.

#include "companion/platform/x11/backend_thread.h"
#include "companion/platform/x11/clipboard_atoms.h"
#include "companion/platform/x11/clipboard_owner.h"
#include "companion/platform/x11/clipboard_reader.h"

namespace tarnwick::x11 {

// Reading, owning and serving CLIPBOARD; every call on the backend thread.
class ClipboardService : public BackendService {
 public:
  explicit ClipboardService(BackendThread& backend)
      : names_(backend.xcb()), owner_(backend, names_), reader_(backend, names_, owner_) {}

  ClipboardReader& reader() { return reader_; }
  ClipboardOwner& owner() { return owner_; }

  bool handle(const xcb_generic_event_t& event) override {
    return owner_.handle(event) || reader_.handle(event);
  }
  std::optional<BackendClock::time_point> deadline() const override {
    std::optional<BackendClock::time_point> a = owner_.deadline(), b = reader_.deadline();
    if (a && b) return std::min(*a, *b);
    return a ? a : b;
  }
  void expire(BackendClock::time_point now) override {
    owner_.expire(now);
    reader_.expire(now);
  }
  void lost() override {
    owner_.lost();
    reader_.lost();
  }

 private:
  AtomNames names_;
  ClipboardOwner owner_;
  ClipboardReader reader_;
};

}  // namespace tarnwick::x11
