#pragma once
// Owning the selection and serving it, on the clipboard thread: a data
// source offers every type of the item, and each `send` is written through
// its pipe without blocking, until another client takes the selection.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "companion/platform/pasteboard.h"
#include "companion/platform/wayland/clipboard_thread.h"
#include "companion/platform/wayland/selection_device.h"

namespace tarnwick::wayland {

// How long one write may wait for a reader to take more.
inline constexpr std::chrono::milliseconds kSendStepBound{1000};

// The selection as this client owns and serves it.
class SelectionOwner : public ClipboardWaiter {
 public:
  SelectionOwner(ClipboardThread& thread, SelectionDevice& device) : thread_(thread), device_(device) {}
  ~SelectionOwner() override;

  // Takes the selection and serves the item; an item without entries
  // clears the selection instead. `done` gets whether we own it.
  void own(PasteboardItem item, std::function<void(bool)> done);
  // Leaves the selection empty. `done` gets whether that worked.
  void clear(std::function<void(bool)> done);
  // What we serve, while the selection is ours.
  const PasteboardItem* item() const;
  // How many readers were served a whole type's data so far (any thread).
  uint64_t served() const { return served_.load(); }
  // Whether this offer is the compositor's offer of what we serve.
  bool serves(const SelectionOffer& offer) const { return item() && ownOffer_ == offer.serial; }

  void watch(std::vector<pollfd>& fds) const override;
  void ready(int fd) override;
  std::optional<ClipboardClock::time_point> deadline() const override;
  void expire(ClipboardClock::time_point now) override;
  void lost() override;

 private:
  // One data source: the item and the bytes each MIME type serves.
  struct Source {
    SelectionOwner* owner = nullptr;
    zwlr_data_control_source_v1* proxy = nullptr;
    uint64_t id = 0;
    std::shared_ptr<const PasteboardItem> item;
    std::vector<std::pair<std::string, std::shared_ptr<const std::string>>> served;
  };
  // One write to a reader's pipe.
  struct Transfer {
    int fd = -1;
    std::shared_ptr<const std::string> data;
    size_t offset = 0;
    ClipboardClock::time_point deadline;
  };

  static void onSend(void* data, zwlr_data_control_source_v1*, const char* mime, int32_t fd);
  static void onCancelled(void* data, zwlr_data_control_source_v1*);
  void send(const Source& source, const std::string& mime, int fd);
  // Writes what the pipe takes; false once the transfer is over.
  bool advance(Transfer& transfer);
  void dropSource(const Source& source);

  ClipboardThread& thread_;
  SelectionDevice& device_;
  std::list<Source> sources_;  // until cancelled; listeners hold their address
  uint64_t lastId_ = 0;
  uint64_t current_ = 0;   // the source that holds the selection, 0 for none
  uint64_t ownOffer_ = 0;  // the serial of the offer of it, 0 when unknown
  std::vector<Transfer> transfers_;
  std::atomic<uint64_t> served_{0};
};

}  // namespace tarnwick::wayland
