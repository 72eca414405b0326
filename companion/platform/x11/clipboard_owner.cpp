#include "companion/platform/x11/clipboard_owner.h"

#include <algorithm>
#include <cstring>

#include "companion/platform/linux/clipboard_types.h"

namespace tarnwick::x11 {

ClipboardOwner::ClipboardOwner(BackendThread& backend, AtomNames& names) : backend_(backend), names_(names) {}

void ClipboardOwner::own(PasteboardItem item, std::function<void(bool)> done) {
  if (item.entries.empty()) return clear(std::move(done));
  request(std::make_shared<const PasteboardItem>(std::move(item)), std::move(done));
}

void ClipboardOwner::clear(std::function<void(bool)> done) { request(nullptr, std::move(done)); }

void ClipboardOwner::request(std::shared_ptr<const PasteboardItem> item, std::function<void(bool)> done) {
  if (!backend_.alive()) return done(false);
  // Ownership needs a real server time (not CurrentTime), which a property
  // change on our window reports.
  xcb_change_property(backend_.xcb(), XCB_PROP_MODE_APPEND, backend_.window(), names_.atoms().timeProperty,
                      XCB_ATOM_INTEGER, 32, 0, nullptr);
  // Timestamps are matched to waiting changes first in, first out, so entries must be queued in
  // the order of their appends.
  pending_.push_back({std::move(item), std::move(done), BackendClock::now() + kSelectionStepBound});
}

void ClipboardOwner::takeOwnership(const Pending& pending, xcb_timestamp_t time) {
  xcb_connection_t* c = backend_.xcb();
  xcb_atom_t clipboard = names_.atoms().clipboard;
  if (!pending.item) {
    xcb_set_selection_owner(c, XCB_NONE, clipboard, time);
    item_.reset();
    offers_.clear();
    return pending.done(currentOwner() != backend_.window());
  }
  // Targets served from one entry as it is share its bytes.
  std::vector<std::shared_ptr<const std::string>> asIs(pending.item->entries.size());
  std::vector<Offer> offers;
  for (const linux::ServedTarget& served : linux::servedTargets(*pending.item)) {
    const std::string& data = pending.item->entries[served.entry].second;
    std::shared_ptr<const std::string>& shared = asIs[served.entry];
    if (!served.latin1 && !shared) shared = std::make_shared<const std::string>(data);
    offers.push_back({names_.atom(served.target),
                      served.latin1 ? std::make_shared<const std::string>(linux::latin1FromUtf8(data)) : shared});
  }
  xcb_set_selection_owner(c, backend_.window(), clipboard, time);
  bool owned = currentOwner() == backend_.window();
  if (owned) {
    item_ = pending.item;
    offers_ = std::move(offers);
    since_ = time;
  }
  pending.done(owned);
}

xcb_window_t ClipboardOwner::currentOwner() {
  xcb_connection_t* c = backend_.xcb();
  auto reply = ownReply(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, names_.atoms().clipboard), nullptr));
  return reply ? reply->owner : XCB_NONE;
}

bool ClipboardOwner::handle(const xcb_generic_event_t& event) {
  // The top bit only marks events sent by another client with SendEvent; it is masked off to get
  // the event type.
  switch (event.response_type & 0x7f) {
    case XCB_SELECTION_REQUEST: {
      auto& request = reinterpret_cast<const xcb_selection_request_event_t&>(event);
      if (request.owner != backend_.window()) return false;
      serve(request);
      return true;
    }
    case XCB_SELECTION_CLEAR: {
      auto& clear = reinterpret_cast<const xcb_selection_clear_event_t&>(event);
      if (clear.owner != backend_.window() || clear.selection != names_.atoms().clipboard) return false;
      onClear();
      return true;
    }
    case XCB_PROPERTY_NOTIFY: {
      auto& property = reinterpret_cast<const xcb_property_notify_event_t&>(event);
      if (property.window == backend_.window()) {
        // Other properties on our window, such as the one the reader receives data in, are left to
        // other handlers.
        if (property.atom != names_.atoms().timeProperty) return false;
        if (!pending_.empty()) {
          Pending pending = std::move(pending_.front());
          // Taken off the queue before takeOwnership runs its callback, so a callback that
          // requests another change finds the queue consistent.
          pending_.pop_front();
          takeOwnership(pending, property.time);
        }
        return true;
      }
      onRequestorProperty(property);
      return true;
    }
    default:
      return false;
  }
}

void ClipboardOwner::onClear() {
  // A clear we caused ourselves may arrive after we took the clipboard
  // again: the server says who owns it now.
  if (item_ && currentOwner() != backend_.window()) {
    item_.reset();
    offers_.clear();
  }
}

void ClipboardOwner::serve(const xcb_selection_request_event_t& request) {
  // Clients from before ICCCM 2 name no property: the target stands in.
  xcb_atom_t property = request.property != XCB_NONE ? request.property : request.target;
  // A dated request from before we became owner was meant for an earlier one and is refused. With
  // since_ at 5000, a request of time 4990 is refused, while 5000 or CurrentTime is served.
  bool ours = item_ && request.selection == names_.atoms().clipboard &&
              (request.time == XCB_CURRENT_TIME || request.time >= since_);
  bool given = ours && answer(request, property);
  // xcb_send_event reads a full 32-byte event, but the notify struct is shorter; the zeroed buffer
  // supplies the rest.
  char bytes[32] = {};
  xcb_selection_notify_event_t notify{};
  notify.response_type = XCB_SELECTION_NOTIFY;
  notify.time = request.time;
  notify.requestor = request.requestor;
  notify.selection = request.selection;
  notify.target = request.target;
  // XCB_NONE tells the requestor it was refused. Every request gets a notify, since the requestor
  // would otherwise wait for its own timeout.
  notify.property = given ? property : xcb_atom_t{XCB_NONE};
  std::memcpy(bytes, &notify, sizeof notify);
  xcb_send_event(backend_.xcb(), 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, bytes);
}

bool ClipboardOwner::answer(const xcb_selection_request_event_t& request, xcb_atom_t property) {
  xcb_connection_t* c = backend_.xcb();
  const SelectionAtoms& atoms = names_.atoms();
  if (request.target == atoms.targets) {
    // TARGETS and TIMESTAMP are answered here and not from offers_, so they are added by hand:
    // three offers give a list of five atoms.
    std::vector<xcb_atom_t> list = {atoms.targets, atoms.timestamp};
    for (const Offer& offer : offers_) list.push_back(offer.target);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32, list.size(),
                        list.data());
    return true;
  }
  if (request.target == atoms.timestamp) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_INTEGER, 32, 1, &since_);
    return true;
  }
  auto offer = std::find_if(offers_.begin(), offers_.end(), [&](const Offer& o) { return o.target == request.target; });
  if (offer == offers_.end()) return false;
  // Data of exactly pieceBytes() still goes in one request; one byte more starts an INCR transfer.
  if (offer->data->size() > pieceBytes()) {
    startTransfer(request.requestor, property, *offer);
  } else {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, offer->target, 8,
                        offer->data->size(), offer->data->data());
  }
  return true;
}

void ClipboardOwner::startTransfer(xcb_window_t requestor, xcb_atom_t property, const Offer& offer) {
  // Pieces follow each time the requestor deletes the property.
  watch(requestor, true);
  uint32_t size = static_cast<uint32_t>(std::min<size_t>(offer.data->size(), UINT32_MAX));
  // Must follow the watch: a requestor that deleted the property before we listened would go
  // unnoticed, and the transfer would stall until its deadline. The value is only a size hint,
  // hence the cap at 32 bits.
  xcb_change_property(backend_.xcb(), XCB_PROP_MODE_REPLACE, requestor, property, names_.atoms().incr, 32, 1, &size);
  // The transfer shares the offer's bytes, so it can finish unchanged even if the clipboard gets a
  // new item or owner meanwhile.
  transfers_.push_back({requestor, property, offer.target, offer.data, 0, BackendClock::now() + kSelectionStepBound});
}

void ClipboardOwner::onRequestorProperty(const xcb_property_notify_event_t& event) {
  // Our own writes to the property raise this event too, as new values; only a deletion means the
  // last piece was taken.
  if (event.state != XCB_PROPERTY_DELETE) return;
  auto transfer = std::find_if(transfers_.begin(), transfers_.end(), [&](const Transfer& t) {
    return t.requestor == event.window && t.property == event.atom;
  });
  if (transfer == transfers_.end()) return;
  // With pieces of 262144 bytes, 600000 bytes go out as 262144, 262144, 75712 and then 0, one for
  // each deletion, the first being that of the INCR property itself.
  size_t bytes = std::min(pieceBytes(), transfer->data->size() - transfer->offset);
  xcb_change_property(backend_.xcb(), XCB_PROP_MODE_REPLACE, transfer->requestor, transfer->property, transfer->type,
                      8, bytes, transfer->data->data() + transfer->offset);
  transfer->offset += bytes;
  transfer->deadline = BackendClock::now() + kSelectionStepBound;
  if (bytes > 0) return;
  // The empty piece ends the transfer.
  xcb_window_t requestor = transfer->requestor;
  // Erasing invalidates the iterator, so the window is copied first. watch comes after, because it
  // looks for transfers still in the list.
  transfers_.erase(transfer);
  watch(requestor, false);
}

void ClipboardOwner::watch(xcb_window_t requestor, bool on) {
  // The event mask belongs to the window, not to one transfer. While another transfer to the same
  // requestor runs, switching it off would cut that one short.
  bool others = std::any_of(transfers_.begin(), transfers_.end(),
                            [&](const Transfer& t) { return t.requestor == requestor; });
  if (!on && others) return;
  uint32_t mask = on ? XCB_EVENT_MASK_PROPERTY_CHANGE : XCB_EVENT_MASK_NO_EVENT;
  xcb_change_window_attributes(backend_.xcb(), requestor, XCB_CW_EVENT_MASK, &mask);
}

size_t ClipboardOwner::pieceBytes() const {
  // A piece and its request header must fit the server's largest request.
  size_t largest = static_cast<size_t>(xcb_get_maximum_request_length(backend_.xcb())) * 4;
  // The server's limit comes in units of 4 bytes. A limit of 65535 units is 262140 bytes, which
  // leaves 261116 for a piece, below kIncrPieceBytes. Halving a tiny limit keeps the unsigned
  // subtraction from wrapping.
  return std::min(kIncrPieceBytes, largest > 1024 ? largest - 1024 : largest / 2);
}

// The earliest moment at which expire has work to do, or nothing when no change or transfer is
// waiting.
std::optional<BackendClock::time_point> ClipboardOwner::deadline() const {
  std::optional<BackendClock::time_point> next;
  auto consider = [&](BackendClock::time_point t) {
    if (!next || t < *next) next = t;
  };
  for (const Pending& p : pending_) consider(p.deadline);
  for (const Transfer& t : transfers_) consider(t.deadline);
  return next;
}

void ClipboardOwner::expire(BackendClock::time_point now) {
  // Looking at the front is enough: entries are queued in time order with the same bound, so their
  // deadlines ascend.
  while (!pending_.empty() && pending_.front().deadline <= now) {
    Pending pending = std::move(pending_.front());
    pending_.pop_front();
    pending.done(false);
  }
  // A requestor that stopped taking pieces (or went away) is dropped.
  std::vector<xcb_window_t> dropped;
  std::erase_if(transfers_, [&](const Transfer& t) {
    if (t.deadline > now) return false;
    dropped.push_back(t.requestor);
    return true;
  });
  // Done after the erase, so that only transfers still alive keep a window watched. A window
  // listed twice just gets the same mask again.
  for (xcb_window_t requestor : dropped) watch(requestor, false);
}

// Answers each waiting change with false and forgets all state, without sending anything to the
// display.
void ClipboardOwner::lost() {
  for (Pending& pending : pending_) pending.done(false);
  pending_.clear();
  transfers_.clear();
  item_.reset();
  offers_.clear();
}

}  // namespace tarnwick::x11
