#pragma once
// Reading the CLIPBOARD selection's one item on the backend thread: the
// owner's TARGETS, then the data of each target, large data in INCR
// pieces. Every wait is bounded.

#include <xcb/xcb.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "companion/platform/linux/clipboard_service.h"
#include "companion/platform/pasteboard.h"
#include "companion/platform/x11/backend_thread.h"
#include "companion/platform/x11/clipboard_atoms.h"
#include "companion/platform/x11/clipboard_owner.h"

namespace tarnwick::x11 {

// The most one conversion may wait for the owner's next step (its answer,
// or the next INCR piece).
inline constexpr std::chrono::milliseconds kConversionBound{1000};
// The most a whole read may take.
inline constexpr std::chrono::milliseconds kReadBound{2000};

using linux::ClipboardItems;

// One read at a time of the clipboard's contents.
class ClipboardReader : public linux::TimedService {
 public:
  ClipboardReader(BackendThread& backend, AtomNames& names, const ClipboardOwner& owner);

  // Starts a read; `done` is called once, on the backend thread. A read
  // still running is given up first.
  void start(std::function<void(ClipboardItems)> done);

  bool handle(const xcb_generic_event_t& event);
  std::optional<BackendClock::time_point> deadline() const override;
  void expire(BackendClock::time_point now) override;
  void lost() override { finish(std::nullopt); }

 private:
  // A target to read and the type its data is kept under.
  struct Candidate {
    xcb_atom_t target = XCB_ATOM_NONE;
    std::string type;
  };
  // A property as the owner left it.
  struct Property {
    xcb_atom_t type = XCB_ATOM_NONE;
    uint8_t format = 0;
    std::string bytes;
  };
  enum class Phase { Idle, Targets, Data };

  void convert(xcb_atom_t target);
  std::optional<Property> takeProperty();
  void onNotify(const xcb_selection_notify_event_t& notify);
  void onPiece();
  void received(std::optional<Property> data);
  void listTargets(std::optional<Property> data);
  void next();
  void finish(ClipboardItems items);

  BackendThread& backend_;
  AtomNames& names_;
  const ClipboardOwner& owner_;
  Phase phase_ = Phase::Idle;
  std::function<void(ClipboardItems)> done_;
  xcb_atom_t asked_ = XCB_ATOM_NONE;
  bool incr_ = false;
  Property incoming_;
  std::vector<Candidate> candidates_;
  size_t nextCandidate_ = 0;
  PasteboardItem item_;
  BackendClock::time_point stepDeadline_, readDeadline_;
};

}  // namespace tarnwick::x11
