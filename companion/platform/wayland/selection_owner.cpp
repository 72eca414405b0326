#include "companion/platform/wayland/selection_owner.h"

#include <unistd.h>

#include <algorithm>

#include "companion/platform/linux/clipboard_types.h"
#include "companion/platform/wayland/pipe_transfer.h"

namespace tarnwick::wayland {
namespace {

// The bytes each MIME type of the item serves; types served from one entry
// as it is share its bytes.
std::vector<std::pair<std::string, std::shared_ptr<const std::string>>> servedData(const PasteboardItem& item) {
  std::vector<std::shared_ptr<const std::string>> asIs(item.entries.size());
  std::vector<std::pair<std::string, std::shared_ptr<const std::string>>> served;
  for (const linux::ServedTarget& target : linux::servedTargets(item)) {
    const std::string& data = item.entries[target.entry].second;
    std::shared_ptr<const std::string>& shared = asIs[target.entry];
    if (!target.latin1 && !shared) shared = std::make_shared<const std::string>(data);
    served.emplace_back(target.target,
                        target.latin1 ? std::make_shared<const std::string>(linux::latin1FromUtf8(data)) : shared);
  }
  return served;
}

}  // namespace

SelectionOwner::~SelectionOwner() {
  for (Source& source : sources_) zwlr_data_control_source_v1_destroy(source.proxy);
  for (Transfer& transfer : transfers_) ::close(transfer.fd);
}

void SelectionOwner::own(PasteboardItem item, std::function<void(bool)> done) {
  // An item without entries would give a source with no types, so it becomes a clear instead.
  if (item.entries.empty()) return clear(std::move(done));
  if (!thread_.alive() || !device_.usable()) return done(false);
  static const zwlr_data_control_source_v1_listener listener = {onSend, onCancelled};
  Source& source = sources_.emplace_back();
  source.owner = this;
  source.id = ++lastId_;
  source.item = std::make_shared<const PasteboardItem>(std::move(item));
  source.served = servedData(*source.item);
  source.proxy = zwlr_data_control_manager_v1_create_data_source(device_.manager());
  zwlr_data_control_source_v1_add_listener(source.proxy, &listener, &source);
  for (const auto& [mime, data] : source.served) zwlr_data_control_source_v1_offer(source.proxy, mime.c_str());
  const SelectionOffer* before = device_.selection();
  // Device serials start at 1, so 0 stands for an empty selection and differs from every real
  // offer.
  uint64_t serialBefore = before ? before->serial : 0;
  zwlr_data_control_device_v1_set_selection(device_.device(), source.proxy);
  current_ = source.id;
  ownOffer_ = 0;
  // The compositor announces the new selection to every device, ours too,
  // before it answers the round trip: that offer is ours unless another
  // client took the selection in between (our source is cancelled then).
  thread_.afterRoundtrip([this, id = source.id, serialBefore, done = std::move(done)](bool answered) {
    // dropSource() zeroes current_ if our source was cancelled meanwhile, and a later own()
    // replaces it; either way this call reports false.
    bool owned = answered && current_ == id;
    const SelectionOffer* now = device_.selection();
    // An unchanged serial means no new offer has arrived. ownOffer_ then stays 0, which matches no
    // offer, so serves() is false and a reader goes through the pipe.
    if (owned && now && now->serial != serialBefore) ownOffer_ = now->serial;
    done(owned);
  });
}

void SelectionOwner::clear(std::function<void(bool)> done) {
  if (!thread_.alive() || !device_.usable()) return done(false);
  zwlr_data_control_device_v1_set_selection(device_.device(), nullptr);
  // Reset without waiting for the answer, so item() is null at once; the old source stays in
  // sources_ until its cancellation arrives.
  current_ = 0;
  ownOffer_ = 0;
  thread_.afterRoundtrip(std::move(done));
}

const PasteboardItem* SelectionOwner::item() const {
  for (const Source& source : sources_) {
    if (source.id == current_) return source.item.get();
  }
  return nullptr;
}

void SelectionOwner::onSend(void* data, zwlr_data_control_source_v1*, const char* mime, int32_t fd) {
  auto* source = static_cast<Source*>(data);
  source->owner->send(*source, mime, fd);
}

void SelectionOwner::send(const Source& source, const std::string& mime, int fd) {
  auto served =
      std::find_if(source.served.begin(), source.served.end(), [&](const auto& s) { return s.first == mime; });
  // Closing the pipe unwritten gives the reader an immediate end of file instead of a wait.
  if (served == source.served.end() || !makeNonBlocking(fd)) {
    ::close(fd);
    return;
  }
  // The transfer shares ownership of the bytes, so a paste can finish after its source is gone.
  Transfer transfer{fd, served->second, 0, ClipboardClock::now() + kSendStepBound};
  // Small data goes at once; the rest as the reader takes it.
  if (advance(transfer)) transfers_.push_back(std::move(transfer));
}

void SelectionOwner::onCancelled(void* data, zwlr_data_control_source_v1*) {
  auto* source = static_cast<Source*>(data);
  source->owner->dropSource(*source);
}

void SelectionOwner::dropSource(const Source& source) {
  // A source replaced by a newer one may be cancelled late: if source 1 ends while current_ is 2,
  // the ownership of source 2 stays untouched.
  if (source.id == current_) {
    current_ = 0;
    ownOffer_ = 0;
  }
  zwlr_data_control_source_v1_destroy(source.proxy);
  // Transfers under way keep their bytes.
  sources_.remove_if([&](const Source& s) { return &s == &source; });
}

bool SelectionOwner::advance(Transfer& transfer) {
  size_t before = transfer.offset;
  PipeProgress progress = writeAvailable(transfer.fd, *transfer.data, transfer.offset);
  if (progress == PipeProgress::More) {
    if (transfer.offset != before) transfer.deadline = ClipboardClock::now() + kSendStepBound;
    return true;
  }
  if (progress == PipeProgress::Done) ++served_;
  // Closing the pipe is the end of the data for the reader.
  ::close(transfer.fd);
  return false;
}

void SelectionOwner::watch(std::vector<pollfd>& fds) const {
  for (const Transfer& transfer : transfers_) fds.push_back({transfer.fd, POLLOUT, 0});
}

void SelectionOwner::ready(int fd) {
  // advance() has already closed the descriptor when it returns false, so the erase only forgets
  // the transfer.
  std::erase_if(transfers_, [&](Transfer& transfer) { return transfer.fd == fd && !advance(transfer); });
}

std::optional<ClipboardClock::time_point> SelectionOwner::deadline() const {
  std::optional<ClipboardClock::time_point> next;
  for (const Transfer& transfer : transfers_) {
    // The earliest deadline decides how long the thread may wait; with no transfers there is none.
    if (!next || transfer.deadline < *next) next = transfer.deadline;
  }
  return next;
}

void SelectionOwner::expire(ClipboardClock::time_point now) {
  // A reader that stopped taking data (or went away) is dropped.
  std::erase_if(transfers_, [&](const Transfer& transfer) {
    // A deadline equal to now counts as passed, so waking exactly on time drops the transfer.
    if (transfer.deadline > now) return false;
    ::close(transfer.fd);
    return true;
  });
}

void SelectionOwner::lost() {
  for (Transfer& transfer : transfers_) ::close(transfer.fd);
  // Emptied after closing, so the destructor does not close the same descriptors again. The
  // sources stay for the destructor to destroy.
  transfers_.clear();
  current_ = 0;
  ownOffer_ = 0;
}

}  // namespace tarnwick::wayland
