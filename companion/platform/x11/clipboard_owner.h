#pragma once
// Owning the CLIPBOARD selection and serving it, on the backend thread:
// ownership is taken with a server timestamp, every target of the item is
// served, large data in INCR pieces, until another client takes the
// selection.

#include <xcb/xcb.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "companion/platform/pasteboard.h"
#include "companion/platform/x11/backend_thread.h"
#include "companion/platform/x11/clipboard_atoms.h"

namespace tarnwick::x11 {

// How long a step may wait for the other side: the server's timestamp
// for taking ownership, or a requestor taking the next piece.
inline constexpr std::chrono::milliseconds kSelectionStepBound{1000};
// Data larger than this goes in INCR pieces of this size.
inline constexpr size_t kIncrPieceBytes = 256 * 1024;

// The clipboard as this client owns and serves it.
class ClipboardOwner : public linux::TimedService {
 public:
  ClipboardOwner(BackendThread& backend, AtomNames& names);

  // Takes the clipboard and serves the item; an item without entries
  // clears the clipboard instead. `done` gets whether we own it.
  void own(PasteboardItem item, std::function<void(bool)> done);
  // Leaves the clipboard without owner. `done` gets whether that worked.
  void clear(std::function<void(bool)> done);
  // What we serve, while we own the clipboard.
  const PasteboardItem* item() const { return item_.get(); }

  bool handle(const xcb_generic_event_t& event);
  std::optional<BackendClock::time_point> deadline() const override;
  void expire(BackendClock::time_point now) override;
  void lost() override;

 private:
  // An ownership change waiting for its timestamp; no item: a clear.
  struct Pending {
    std::shared_ptr<const PasteboardItem> item;
    std::function<void(bool)> done;
    BackendClock::time_point deadline;
  };
  // One target with the bytes it serves.
  struct Offer {
    xcb_atom_t target = XCB_ATOM_NONE;
    std::shared_ptr<const std::string> data;
  };
  // One INCR transfer to a requestor.
  struct Transfer {
    xcb_window_t requestor = 0;
    xcb_atom_t property = 0, type = 0;
    std::shared_ptr<const std::string> data;
    size_t offset = 0;
    BackendClock::time_point deadline;
  };

  void request(std::shared_ptr<const PasteboardItem> item, std::function<void(bool)> done);
  void takeOwnership(const Pending& pending, xcb_timestamp_t time);
  xcb_window_t currentOwner();
  void onClear();
  void serve(const xcb_selection_request_event_t& request);
  bool answer(const xcb_selection_request_event_t& request, xcb_atom_t property);
  void startTransfer(xcb_window_t requestor, xcb_atom_t property, const Offer& offer);
  void onRequestorProperty(const xcb_property_notify_event_t& event);
  void watch(xcb_window_t requestor, bool on);
  size_t pieceBytes() const;

  BackendThread& backend_;
  AtomNames& names_;
  std::deque<Pending> pending_;
  std::shared_ptr<const PasteboardItem> item_;
  std::vector<Offer> offers_;
  xcb_timestamp_t since_ = 0;
  std::vector<Transfer> transfers_;
};

}  // namespace tarnwick::x11
