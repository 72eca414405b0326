#include "companion/platform/x11/clipboard_reader.h"

#include <algorithm>

#include "companion/platform/linux/clipboard_types.h"

namespace tarnwick::x11 {

ClipboardReader::ClipboardReader(BackendThread& backend, AtomNames& names, const ClipboardOwner& owner)
    : backend_(backend), names_(names), owner_(owner) {}

void ClipboardReader::start(std::function<void(ClipboardItems)> done) {
  // Answers a read still running with nothing, before its callback is overwritten below.
  finish(std::nullopt);
  if (!backend_.alive()) return done(std::nullopt);
  xcb_connection_t* c = backend_.xcb();
  auto reply = ownReply(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, names_.atoms().clipboard), nullptr));
  if (!reply) return done(std::nullopt);
  // No owner is a successful read of zero items, unlike nullopt, which means the contents are
  // unknown.
  if (reply->owner == XCB_NONE) return done(std::vector<PasteboardItem>{});
  if (reply->owner == backend_.window()) {
    // What we serve ourselves needs no conversion (and could not get one
    // from this very thread).
    const PasteboardItem* own = owner_.item();
    return done(own ? std::vector<PasteboardItem>{*own} : std::vector<PasteboardItem>{});
  }
  done_ = std::move(done);
  phase_ = Phase::Targets;
  item_ = {};
  candidates_.clear();
  // Set once for the whole read, while convert and each INCR step renew only stepDeadline_. An
  // owner that keeps sending slow pieces is thus still cut off after 2000 ms.
  readDeadline_ = BackendClock::now() + kReadBound;
  convert(names_.atoms().targets);
}

void ClipboardReader::convert(xcb_atom_t target) {
  // Kept so that a late answer to another target can be told apart from the one awaited now.
  asked_ = target;
  incr_ = false;
  incoming_ = {};
  stepDeadline_ = BackendClock::now() + kConversionBound;
  xcb_convert_selection(backend_.xcb(), backend_.window(), names_.atoms().clipboard, target,
                        names_.atoms().readProperty, XCB_CURRENT_TIME);
}

std::optional<ClipboardReader::Property> ClipboardReader::takeProperty() {
  xcb_connection_t* c = backend_.xcb();
  // The 1 deletes the property as it is read, which in an INCR transfer is the signal for the next
  // piece. The length counts 4-byte units, so UINT32_MAX / 4 asks for the whole property at once.
  auto cookie = xcb_get_property(c, 1, backend_.window(), names_.atoms().readProperty, XCB_GET_PROPERTY_TYPE_ANY, 0,
                                 UINT32_MAX / 4);
  auto reply = ownReply(xcb_get_property_reply(c, cookie, nullptr));
  // Type XCB_NONE means the property does not exist, which differs from an existing but empty one.
  if (!reply || reply->type == XCB_NONE) return std::nullopt;
  auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
  return Property{reply->type, reply->format, std::string(data, xcb_get_property_value_length(reply.get()))};
}

bool ClipboardReader::handle(const xcb_generic_event_t& event) {
  uint8_t kind = event.response_type & 0x7f;
  if (kind == XCB_SELECTION_NOTIFY) {
    auto& notify = reinterpret_cast<const xcb_selection_notify_event_t&>(event);
    if (notify.requestor != backend_.window()) return false;
    // Answers to a read given up are dropped.
    if (phase_ != Phase::Idle && !incr_ && notify.target == asked_) onNotify(notify);
    return true;
  }
  if (kind == XCB_PROPERTY_NOTIFY) {
    auto& property = reinterpret_cast<const xcb_property_notify_event_t&>(event);
    if (property.window != backend_.window() || property.atom != names_.atoms().readProperty) return false;
    // Our own reads raise deletion events here, which are skipped. The write of the INCR marker is
    // skipped too: it comes before the SelectionNotify, while incr_ is still false.
    if (phase_ != Phase::Idle && incr_ && property.state == XCB_PROPERTY_NEW_VALUE) onPiece();
    return true;
  }
  return false;
}

void ClipboardReader::onNotify(const xcb_selection_notify_event_t& notify) {
  // The owner refused this target. That does not end the read: a refused target list falls back to
  // text, and refused data is passed over.
  if (notify.property == XCB_NONE) return received(std::nullopt);
  std::optional<Property> data = takeProperty();
  if (data && data->type == names_.atoms().incr) {
    // Taking the INCR property asked for the first piece.
    incr_ = true;
    stepDeadline_ = BackendClock::now() + kConversionBound;
    return;
  }
  received(std::move(data));
}

void ClipboardReader::onPiece() {
  std::optional<Property> piece = takeProperty();
  // Nothing to take yet; the wait goes on without a renewed deadline.
  if (!piece) return;
  stepDeadline_ = BackendClock::now() + kConversionBound;
  // Pieces are joined until an empty one marks the end. Type and format come from the pieces,
  // since the first property only said INCR.
  if (!piece->bytes.empty()) {
    incoming_.type = piece->type;
    incoming_.format = piece->format;
    incoming_.bytes += piece->bytes;
    return;
  }
  incr_ = false;
  received(std::move(incoming_));
}

void ClipboardReader::received(std::optional<Property> data) {
  if (phase_ == Phase::Targets) return listTargets(std::move(data));
  // A failed conversion adds no entry, so a later candidate of the same type still gets its turn.
  if (data) item_.entries.emplace_back(candidates_[nextCandidate_].type, std::move(data->bytes));
  ++nextCandidate_;
  next();
}

void ClipboardReader::listTargets(std::optional<Property> data) {
  std::vector<xcb_atom_t> targets;
  if (data && data->format == 32) {
    auto* atoms = reinterpret_cast<const xcb_atom_t*>(data->bytes.data());
    targets.assign(atoms, atoms + data->bytes.size() / sizeof(xcb_atom_t));
  } else {
    // An owner without TARGETS: ask for text.
    targets = {names_.atoms().utf8String, XCB_ATOM_STRING};
  }
  std::vector<std::string> names = names_.names(targets);
  for (size_t i = 0; i < targets.size(); ++i) {
    if (!names[i].empty() && !linux::isControlTarget(names[i])) candidates_.push_back({targets[i], linux::typeForTarget(names[i])});
  }
  phase_ = Phase::Data;
  nextCandidate_ = 0;
  next();
}

void ClipboardReader::next() {
  auto had = [&](const std::string& type) {
    return std::any_of(item_.entries.begin(), item_.entries.end(), [&](const auto& e) { return e.first == type; });
  };
  // Two targets of one type (UTF8_STRING and text/plain;charset=utf-8):
  // the first that gives data is kept.
  while (nextCandidate_ < candidates_.size() && had(candidates_[nextCandidate_].type)) ++nextCandidate_;
  // Also reached when there were no candidates or all failed; the result is then one item without
  // entries.
  if (nextCandidate_ == candidates_.size()) return finish(std::vector<PasteboardItem>{std::move(item_)});
  convert(candidates_[nextCandidate_].target);
}

std::optional<BackendClock::time_point> ClipboardReader::deadline() const {
  if (phase_ == Phase::Idle) return std::nullopt;
  // Whichever bound runs out first ends the read: 1500 ms into it, a new step has 500 ms left, not
  // 1000.
  return std::min(stepDeadline_, readDeadline_);
}

void ClipboardReader::expire(BackendClock::time_point now) {
  // An owner that stops answering leaves the items unknown: better than
  // a snapshot that silently lacks some of them.
  if (phase_ != Phase::Idle && (now >= stepDeadline_ || now >= readDeadline_)) finish(std::nullopt);
}

// The state is reset and the callback moved out before it is called, so the callback may start a
// new read. With no callback left, a further call does nothing, which keeps `done` to a single
// call.
void ClipboardReader::finish(ClipboardItems items) {
  phase_ = Phase::Idle;
  incr_ = false;
  asked_ = XCB_ATOM_NONE;
  auto done = std::move(done_);
  done_ = nullptr;
  if (done) done(std::move(items));
}

}  // namespace tarnwick::x11
