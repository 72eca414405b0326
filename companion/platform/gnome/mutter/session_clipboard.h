#pragma once
// The session's clipboard, on the session thread: what the selection
// offers (from SelectionOwnerChanged), reading it type by type, and owning
// and serving a snapshot of our own. Every wait is bounded.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "companion/platform/gnome/mutter/messages.h"
#include "companion/platform/gnome/mutter/session_thread.h"
#include "companion/platform/pasteboard.h"

namespace tarnwick::mutter {

// The most one transfer may wait for the other side's next bytes.
inline constexpr std::chrono::milliseconds kTransferStepBound{1000};
// The most a whole read of the selection may take.
inline constexpr std::chrono::milliseconds kSelectionReadBound{2000};

// The selection's items (none when it is empty, else one), or nothing when
// they cannot be had.
using SelectionItems = std::optional<std::vector<PasteboardItem>>;

// The clipboard of one session; reset when the session goes.
class SessionClipboard {
 public:
  explicit SessionClipboard(SessionThread& thread) : thread_(thread) {}

  // The session is new or gone: nothing is known, nothing is ours.
  void reset();
  // EnableClipboard on that session; whether mutter accepted it.
  bool enable(const std::string& session);
  bool enabled() const { return enabled_; }
  void ownerChanged(const OwnerChange& change);
  // Serves one type of our selection to mutter (SelectionTransfer).
  void transfer(const std::string& session, const std::string& mime, uint32_t serial);
  // Reads every type offered; a type whose transfer gives nothing is left
  // out, an owner that stalls or a read mutter refuses until the deadline
  // makes the whole read fail.
  SelectionItems read(const std::string& session);
  // Offers the item as the selection; whether mutter took it. An empty item
  // offers nothing, which mutter refuses.
  bool own(const std::string& session, PasteboardItem item);

 private:
  std::optional<std::string> readType(const std::string& session, const std::string& mime,
                                      std::chrono::steady_clock::time_point deadline, bool& stalled);
  dbus::Reply readCall(const std::string& session, const std::string& mime);

  SessionThread& thread_;
  bool enabled_ = false;
  std::optional<std::vector<std::string>> offered_;  // unknown until mutter says
  bool sessionIsOwner_ = false;
  // The item of our last SetSelection: mutter asks only for what we
  // offered, even when a stale owner change arrives in between.
  std::optional<PasteboardItem> owned_;
};

// The bytes served under a MIME type for the item; nothing when it offers
// no such type.
std::optional<std::string> servedBytes(const PasteboardItem& item, const std::string& mime);
// The MIME types the item is offered under.
std::vector<std::string> offeredMimes(const PasteboardItem& item);

}  // namespace tarnwick::mutter
