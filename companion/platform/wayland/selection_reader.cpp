#include "companion/platform/wayland/selection_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include "companion/platform/wayland/pipe_transfer.h"

namespace tarnwick::wayland {

void SelectionReader::start(std::function<void(ClipboardItems)> done) {
  finish(std::nullopt);
  done_ = std::move(done);
  readDeadline_ = ClipboardClock::now() + kReadBound;
  // The round trip brings every selection change announced before it.
  thread_.afterRoundtrip([this, id = ++read_](bool answered) {
    if (id != read_ || !done_) return;
    if (!answered) return finish(std::nullopt);
    begin();
  });
}

void SelectionReader::selectionChanged() {
  const SelectionOffer* offer = device_.selection();
  if (reading_ && (!offer || offer->serial != offer_)) begin();
}

void SelectionReader::begin() {
  closePipe();
  reading_ = false;
  if (!thread_.alive() || !device_.usable()) return finish(std::nullopt);
  const SelectionOffer* offer = device_.selection();
  if (!offer) return finish(std::vector<PasteboardItem>{});
  // What we serve ourselves needs no transfer.
  if (owner_.serves(*offer)) return finish(std::vector<PasteboardItem>{*owner_.item()});
  reading_ = true;
  offer_ = offer->serial;
  steps_ = readSteps(offer->mimes);
  step_ = 0;
  item_ = {};
  next();
}

void SelectionReader::next() {
  closePipe();
  if (step_ == steps_.size()) return finish(std::vector<PasteboardItem>{std::move(item_)});
  int ends[2];
  // Only our end waits for nobody: the owner gets a plain blocking end, as
  // owners expect (a simple one stops at the first full pipe otherwise).
  if (::pipe2(ends, O_CLOEXEC) != 0) return finish(std::nullopt);
  if (!makeNonBlocking(ends[0])) {
    ::close(ends[0]);
    ::close(ends[1]);
    return finish(std::nullopt);
  }
  // The request carries a duplicate of the write end: ours closes at once,
  // so that the end of the owner's writing is the end of the file.
  zwlr_data_control_offer_v1_receive(device_.selection()->proxy, steps_[step_].mime.c_str(), ends[1]);
  ::close(ends[1]);
  pipe_ = ends[0];
  incoming_.clear();
  stepDeadline_ = ClipboardClock::now() + kReadStepBound;
}

void SelectionReader::ready(int fd) {
  if (!reading_ || fd != pipe_) return;
  size_t before = incoming_.size();
  PipeProgress progress = readAvailable(pipe_, incoming_);
  if (progress == PipeProgress::More) {
    if (incoming_.size() != before) stepDeadline_ = ClipboardClock::now() + kReadStepBound;
    return;
  }
  // A type that fails to read is left out, as an owner's refusal is.
  if (progress == PipeProgress::Done) item_.entries.emplace_back(steps_[step_].type, std::move(incoming_));
  ++step_;
  next();
}

void SelectionReader::watch(std::vector<pollfd>& fds) const {
  if (pipe_ >= 0) fds.push_back({pipe_, POLLIN, 0});
}

std::optional<ClipboardClock::time_point> SelectionReader::deadline() const {
  if (!done_) return std::nullopt;
  return reading_ ? std::min(stepDeadline_, readDeadline_) : readDeadline_;
}

void SelectionReader::expire(ClipboardClock::time_point now) {
  // An owner that stops answering leaves the items unknown: better than a
  // snapshot that silently lacks some of them.
  if (done_ && (now >= readDeadline_ || (reading_ && now >= stepDeadline_))) finish(std::nullopt);
}

void SelectionReader::closePipe() {
  if (pipe_ >= 0) ::close(pipe_);
  pipe_ = -1;
}

void SelectionReader::finish(ClipboardItems items) {
  closePipe();
  reading_ = false;
  incoming_.clear();
  item_ = {};
  auto done = std::move(done_);
  done_ = nullptr;
  if (done) done(std::move(items));
}

}  // namespace tarnwick::wayland
