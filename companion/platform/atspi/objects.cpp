#include "companion/platform/atspi/objects.h"

#include "companion/platform/atspi/roles.h"

#include <algorithm>
#include <memory>

namespace tarnwick::atspi {
namespace {

// Lists longer than this are asked about one child at a time, as read.
constexpr size_t kMaxPrefetch = 256;
// At most this many objects of a window's tree are read ahead.
constexpr size_t kMaxTreePrefetch = 4000;
// No control has more actions than this; a larger count is not believed.
constexpr int32_t kMaxActions = 32;

DBusMessage* askRole(const ObjectRef& o) { return callOn(o, kAccessible, "GetRole"); }
DBusMessage* askStates(const ObjectRef& o) { return callOn(o, kAccessible, "GetState"); }
DBusMessage* askInterfaces(const ObjectRef& o) { return callOn(o, kAccessible, "GetInterfaces"); }
DBusMessage* askName(const ObjectRef& o) { return propertyGet(o, kAccessible, "Name"); }
DBusMessage* askDescription(const ObjectRef& o) { return propertyGet(o, kAccessible, "Description"); }
DBusMessage* askChildren(const ObjectRef& o) { return callOn(o, kAccessible, "GetChildren"); }
DBusMessage* askActionCount(const ObjectRef& o) { return propertyGet(o, kAction, "NActions"); }
DBusMessage* askExtents(const ObjectRef& o) { return screenExtents(o); }
DBusMessage* askWindowExtents(const ObjectRef& o) { return windowExtents(o); }
DBusMessage* askParent(const ObjectRef& o) { return propertyGet(o, kAccessible, "Parent"); }

std::optional<uint32_t> readRole(DBusMessage* m, const ObjectRef&) { return dbus::readUint(m); }
std::optional<StateBits> readStateSet(DBusMessage* m, const ObjectRef&) { return readStates(m); }
std::optional<std::vector<std::string>> readNames(DBusMessage* m, const ObjectRef&) { return readStrings(m); }
std::optional<std::string> readText(DBusMessage* m, const ObjectRef&) { return readStringProperty(m); }
std::optional<std::vector<ObjectRef>> readChildren(DBusMessage* m, const ObjectRef& o) { return readObjects(m, o.bus); }
std::optional<int32_t> readCount(DBusMessage* m, const ObjectRef&) { return readIntProperty(m); }
std::optional<Rect> readRect(DBusMessage* m, const ObjectRef&) { return readExtents(m); }
std::optional<ObjectRef> readParent(DBusMessage* m, const ObjectRef& o) { return readObject(m, o.bus); }

}  // namespace

AxError errorFor(dbus::CallStatus status) {
  switch (status) {
    case dbus::CallStatus::Ok:
      return kAXErrorSuccess;
    case dbus::CallStatus::TimedOut:
      return kAXErrorCannotComplete;
    case dbus::CallStatus::Gone:
    case dbus::CallStatus::NoObject:
      return kAXErrorInvalidUIElement;
    case dbus::CallStatus::Failed:
      break;
  }
  return kAXErrorFailure;
}

template <typename T>
AxResult<T> Objects::answer(const ObjectRef& object, const Question<T>& question, dbus::Reply& reply) {
  if (reply.status() == dbus::CallStatus::TimedOut) unresponsive_.insert(object.bus);
  if (reply.status() == dbus::CallStatus::Failed) return {question.unanswerable, std::nullopt};
  if (!reply.ok()) return {errorFor(reply.status()), std::nullopt};
  std::optional<T> value = question.read(reply.message(), object);
  if (!value) return {kAXErrorFailure, std::nullopt};
  return {kAXErrorSuccess, std::move(value)};
}

void Objects::readApplicationCache(const ObjectRef& object, int timeoutMs) {
  if (object.bus == kRegistry || !cacheRead_.insert(object.bus).second || unresponsive(object)) return;
  dbus::Reply reply = sendTo(object, callOn({object.bus, kCachePath}, kCache, "GetItems"), timeoutMs).wait();
  if (reply.status() == dbus::CallStatus::TimedOut) unresponsive_.insert(object.bus);
  std::optional<std::vector<CacheItem>> items = reply.ok() ? readCacheItems(reply.message(), object.bus) : std::nullopt;
  if (!items) return;
  for (CacheItem& item : *items) {
    ObjectFacts& facts = facts_[item.object];
    // What this request already asked the object itself stands.
    if (!facts.role) facts.role = AxResult<uint32_t>{kAXErrorSuccess, item.role};
    if (!facts.states) facts.states = AxResult<StateBits>{kAXErrorSuccess, item.states};
    if (!facts.interfaces) facts.interfaces = AxResult<std::vector<std::string>>{kAXErrorSuccess, std::move(item.interfaces)};
    if (!facts.name) facts.name = AxResult<std::string>{kAXErrorSuccess, std::move(item.name)};
    if (!facts.description) facts.description = AxResult<std::string>{kAXErrorSuccess, std::move(item.description)};
    // GTK 4 lists its application object with no children in its cache
    // (its windows are the application's children all the same): that
    // count is asked of the object itself.
    if (!facts.childCount && item.object.path != kRootPath)
      facts.childCount = AxResult<int32_t>{kAXErrorSuccess, item.childCount};
    if (!facts.parent && !item.parent.null()) facts.parent = AxResult<ObjectRef>{kAXErrorSuccess, item.parent};
  }
}

template <typename T>
AxResult<T> Objects::ask(const ObjectRef& object, const Question<T>& question, int timeoutMs) {
  if (!(facts_[object].*question.slot)) readApplicationCache(object, timeoutMs);
  Known<T>& known = facts_[object].*question.slot;
  if (known) return *known;
  if (unresponsive(object)) return {kAXErrorCannotComplete, std::nullopt};
  dbus::Reply reply = sendTo(object, question.message(object), timeoutMs).wait();
  AxResult<T> result = answer(object, question, reply);
  // A timeout is not remembered as a fact: the request may try again.
  if (result.error != kAXErrorCannotComplete) facts_[object].*question.slot = result;
  return result;
}

template <typename T>
void Objects::send(std::vector<Sent>& batch, const ObjectRef& object, const Question<T>& question, int timeoutMs) {
  if (facts_[object].*question.slot) return;
  dbus::Pending pending = sendTo(object, question.message(object), timeoutMs);
  batch.push_back({std::move(pending), [this, object, question](dbus::Reply& reply) {
                     AxResult<T> result = answer(object, question, reply);
                     if (result.error != kAXErrorCannotComplete) facts_[object].*question.slot = result;
                   }});
}


void Objects::collect(std::vector<Sent>& batch) {
  for (Sent& sent : batch) {
    dbus::Reply reply = sent.pending.wait();
    sent.store(reply);
  }
  batch.clear();
}

// The questions, with what a missing interface or member means.
#define QUESTION(T, field, ask, read, unanswerable) Question<T>{&ObjectFacts::field, ask, read, unanswerable}

AxResult<uint32_t> Objects::role(const ObjectRef& o, int t) {
  return ask(o, QUESTION(uint32_t, role, askRole, readRole, kAXErrorAttributeUnsupported), t);
}
AxResult<StateBits> Objects::states(const ObjectRef& o, int t) {
  return ask(o, QUESTION(StateBits, states, askStates, readStateSet, kAXErrorAttributeUnsupported), t);
}
AxResult<std::vector<std::string>> Objects::interfaces(const ObjectRef& o, int t) {
  return ask(o, QUESTION(std::vector<std::string>, interfaces, askInterfaces, readNames, kAXErrorAttributeUnsupported), t);
}
AxResult<std::string> Objects::name(const ObjectRef& o, int t) {
  return ask(o, QUESTION(std::string, name, askName, readText, kAXErrorAttributeUnsupported), t);
}
AxResult<std::string> Objects::description(const ObjectRef& o, int t) {
  return ask(o, QUESTION(std::string, description, askDescription, readText, kAXErrorAttributeUnsupported), t);
}
AxResult<Rect> Objects::extents(const ObjectRef& o, int t) {
  return ask(o, QUESTION(Rect, extents, windowCoords_ ? askWindowExtents : askExtents, readRect, kAXErrorAttributeUnsupported), t);
}
AxResult<ObjectRef> Objects::parent(const ObjectRef& o, int t) {
  return ask(o, QUESTION(ObjectRef, parent, askParent, readParent, kAXErrorAttributeUnsupported), t);
}

// False also when the interfaces could not be read. A caller that must tell the two apart calls
// interfaces() first, as actions() does.
bool Objects::implements(const ObjectRef& object, const char* interface, int timeoutMs) {
  AxResult<std::vector<std::string>> names = interfaces(object, timeoutMs);
  return names.value && std::find(names.value->begin(), names.value->end(), interface) != names.value->end();
}

AxResult<std::vector<std::string>> Objects::actions(const ObjectRef& o, int t) {
  AxResult<std::vector<std::string>> names = interfaces(o, t);
  if (names.error) return {names.error, std::nullopt};
  // This second look at the interfaces is answered from facts_, as the read above succeeded.
  if (!implements(o, kAction, t)) return {kAXErrorSuccess, std::vector<std::string>{}};
  if (facts_[o].actions) return *facts_[o].actions;
  AxResult<int32_t> count = ask(o, QUESTION(int32_t, actionCount, askActionCount, readCount, kAXErrorActionUnsupported), t);
  if (!count.value) return {count.error, std::nullopt};
  // The names are sent as one batch, so ten actions cost about one wait instead of ten.
  std::vector<Sent> batch;
  sendActionNames(batch, o, *count.value, t);
  collect(batch);
  // Still empty after collect() when a name timed out: that is reported but not remembered.
  if (!facts_[o].actions) return {kAXErrorCannotComplete, std::nullopt};
  return *facts_[o].actions;
}

void Objects::sendActionNames(std::vector<Sent>& batch, const ObjectRef& object, int32_t count, int t) {
  count = std::clamp(count, 0, kMaxActions);
  auto names = std::make_shared<std::vector<std::string>>(static_cast<size_t>(count));
  auto error = std::make_shared<AxError>(kAXErrorSuccess);
  auto left = std::make_shared<int32_t>(count);
  if (count == 0) facts_[object].actions = AxResult<std::vector<std::string>>{kAXErrorSuccess, *names};
  for (int32_t i = 0; i < count; ++i) {
    dbus::Pending pending = sendTo(object, dbus::withInt(callOn(object, kAction, "GetName"), i), t);
    batch.push_back({std::move(pending), [this, object, names, error, left, i](dbus::Reply& reply) {
                       if (reply.status() == dbus::CallStatus::TimedOut) unresponsive_.insert(object.bus);
                       std::optional<std::string> name = reply.ok() ? dbus::readString(reply.message()) : std::nullopt;
                       if (!name && !*error) *error = reply.ok() ? kAXErrorFailure : errorFor(reply.status());
                       if (name) (*names)[static_cast<size_t>(i)] = *name;
                       // The last answer settles the list; a timeout leaves it unknown.
                       if (--*left == 0 && *error != kAXErrorCannotComplete) {
                         facts_[object].actions = *error ? AxResult<std::vector<std::string>>{*error, std::nullopt}
                                                         : AxResult<std::vector<std::string>>{kAXErrorSuccess, *names};
                       }
                     }});
  }
}

AxResult<std::vector<ObjectRef>> Objects::children(const ObjectRef& o, int t) {
  // Needed before leaf(), which knows the number of children only from this cache.
  readApplicationCache(o, t);
  if (!facts_[o].children && leaf(o)) facts_[o].children = AxResult<std::vector<ObjectRef>>{kAXErrorSuccess, std::vector<ObjectRef>{}};
  // Has to be read before ask() fills the slot, and after the shortcut for leaves: it limits
  // reading ahead to the first time a list is fetched, and an empty list from the shortcut starts
  // none.
  bool known = facts_[o].children.has_value();
  AxResult<std::vector<ObjectRef>> result =
      ask(o, QUESTION(std::vector<ObjectRef>, children, askChildren, readChildren, kAXErrorAttributeUnsupported), t);
  if (!known && result.value) prefetch(o, *result.value, t);
  return result;
}

void Objects::prefetch(const ObjectRef& parent, const std::vector<ObjectRef>& children, int t) {
  // A window's whole tree is read ahead in rounds, each round one batch:
  // every object the application's cache lists under the window at once,
  // then what their answers lead to. A walk of it then waits a few times
  // instead of once per object. Other lists get their children read ahead.
  AxResult<uint32_t> parentRole = role(parent, t);
  // Only a window is read in depth. For another parent, or one whose role is unknown, the
  // children's own facts are read but not their children.
  bool deep = parentRole.value && isWindowRole(static_cast<int>(*parentRole.value));
  std::vector<ObjectRef> round;
  std::set<ObjectRef> seen;
  auto add = [&](const ObjectRef& object) {
    // Being in seen is what lets an object join once, so a tree that loops back on itself still
    // ends. It is also the limit: of 300 distinct children outside a window, the first 256 are
    // read ahead and 44 wait until someone asks.
    if (!object.null() && seen.size() < (deep ? kMaxTreePrefetch : kMaxPrefetch) && seen.insert(object).second) {
      round.push_back(object);
    }
  };
  for (const ObjectRef& child : children) {
    // Being listed here tells the parent without a call, but a parent already known is kept.
    if (!facts_[child].parent) facts_[child].parent = AxResult<ObjectRef>{kAXErrorSuccess, parent};
    add(child);
  }
  if (deep) {
    // Repeats the direct children when the cache lists them too; seen drops those.
    for (const ObjectRef& object : cachedDescendants(parent)) add(object);
  }
  // An uncached button takes three rounds: role, states, interfaces and children; then name,
  // description, extents and action count; then action names. A fourth finds nothing to ask and
  // ends the loop.
  while (!round.empty() && !unresponsive(parent)) {
    std::vector<Sent> batch;
    for (const ObjectRef& object : round) askAhead(batch, object, deep, t);
    if (batch.empty()) break;
    collect(batch);
    // The next round: objects that have more to tell now, and the
    // children just listed that the cache did not know.
    std::vector<ObjectRef> next;
    for (const ObjectRef& object : round) {
      // Objects stay in the round even when finished, because answers may have opened further
      // questions. A finished one adds nothing to the batch.
      next.push_back(object);
      // The reference stays valid while the loop below adds entries to facts_, since std::map does
      // not move its elements.
      const Known<std::vector<ObjectRef>>& listed = facts_[object].children;
      if (!deep || !listed || !listed->value) continue;
      for (const ObjectRef& child : *listed->value) {
        if (!child.null() && !facts_[child].parent) facts_[child].parent = AxResult<ObjectRef>{kAXErrorSuccess, object};
        if (!child.null() && seen.size() < kMaxTreePrefetch && seen.insert(child).second) next.push_back(child);
      }
    }
    round = std::move(next);
  }
}

// Works from the parents in facts_ without any call. It turns them into lists of children, then
// walks down from root, so objects whose chain of parents does not reach root are left out.
std::vector<ObjectRef> Objects::cachedDescendants(const ObjectRef& root) {
  std::map<ObjectRef, std::vector<ObjectRef>> byParent;
  for (const auto& [object, facts] : facts_) {
    if (object.bus == root.bus && facts.parent && facts.parent->value) byParent[*facts.parent->value].push_back(object);
  }
  std::vector<ObjectRef> found;
  std::vector<ObjectRef> stack = {root};
  // Checked once per object taken off the stack, so the result may run over by one object's
  // children; prefetch() applies the exact limit. It also ends the walk if the parents form a loop
  // through root.
  while (!stack.empty() && found.size() < kMaxTreePrefetch) {
    ObjectRef object = std::move(stack.back());
    stack.pop_back();
    for (const ObjectRef& child : byParent[object]) {
      found.push_back(child);
      stack.push_back(child);
    }
  }
  return found;
}

void Objects::askAhead(std::vector<Sent>& batch, const ObjectRef& object, bool withChildren, int t) {
  if (unresponsive(object)) return;
  ObjectFacts& facts = facts_[object];
  send(batch, object, QUESTION(uint32_t, role, askRole, readRole, kAXErrorAttributeUnsupported), t);
  send(batch, object, QUESTION(StateBits, states, askStates, readStateSet, kAXErrorAttributeUnsupported), t);
  send(batch, object, QUESTION(std::vector<std::string>, interfaces, askInterfaces, readNames, kAXErrorAttributeUnsupported), t);
  if (withChildren && leaf(object) && !facts.children) {
    facts.children = AxResult<std::vector<ObjectRef>>{kAXErrorSuccess, std::vector<ObjectRef>{}};
  } else if (withChildren) {
    send(batch, object, QUESTION(std::vector<ObjectRef>, children, askChildren, readChildren, kAXErrorAttributeUnsupported), t);
  }
  // Controls (what offers actions, editing or a value) and windows are
  // what callers describe: their names, frames and actions next.
  if (!facts.interfaces || !facts.interfaces->value) return;
  const std::vector<std::string>& names = *facts.interfaces->value;
  auto offers = [&](const char* interface) { return std::find(names.begin(), names.end(), interface) != names.end(); };
  bool window = facts.role && facts.role->value && isWindowRole(static_cast<int>(*facts.role->value));
  if (!window && !offers(kAction) && !offers(kEditableText) && !offers(kValue)) return;
  send(batch, object, QUESTION(std::string, name, askName, readText, kAXErrorAttributeUnsupported), t);
  send(batch, object, QUESTION(std::string, description, askDescription, readText, kAXErrorAttributeUnsupported), t);
  if (offers(kComponent)) {
    send(batch, object,
         QUESTION(Rect, extents, windowCoords_ ? askWindowExtents : askExtents, readRect, kAXErrorAttributeUnsupported),
         t);
  }
  if (!offers(kAction)) return;
  send(batch, object, QUESTION(int32_t, actionCount, askActionCount, readCount, kAXErrorActionUnsupported), t);
  if (facts.actionCount && facts.actionCount->value && !facts.actions && !actionsAsked_.count(object)) {
    actionsAsked_.insert(object);
    sendActionNames(batch, object, *facts.actionCount->value, t);
  }
}

#undef QUESTION

dbus::Reply Objects::call(const ObjectRef& object, DBusMessage* message, int timeoutMs) {
  if (unresponsive(object)) {
    if (message) dbus_message_unref(message);
    return dbus::Reply(nullptr, dbus::CallStatus::TimedOut);
  }
  dbus::Reply reply = sendTo(object, message, timeoutMs).wait();
  if (reply.status() == dbus::CallStatus::TimedOut) unresponsive_.insert(object.bus);
  return reply;
}

dbus::Pending Objects::sendTo(const ObjectRef& object, DBusMessage* message, int timeoutMs) {
  dbus::Bus& bus = route(object, timeoutMs);
  // Finding the route may be what showed the application does not answer.
  if (unresponsive(object)) {
    if (message) dbus_message_unref(message);
    return dbus::Pending::expired();
  }
  return bus.send(message, timeoutMs);
}

dbus::Bus& Objects::route(const ObjectRef& object, int timeoutMs) {
  if (object.bus == kRegistry || object.bus.empty()) return bus_;
  auto known = peers_.find(object.bus);
  if (known != peers_.end() && known->second && known->second->connected()) return *known->second;
  if (known != peers_.end() && known->second) {
    closedPeerCalls_ += known->second->callsSent();
    peers_.erase(known);  // the application went away, or closed its socket
  } else if (known != peers_.end() || !peersAsked_.insert(object.bus).second || unresponsive(object)) {
    return bus_;
  }
  dbus::Reply reply = bus_.call(callOn({object.bus, kRootPath}, "org.a11y.atspi.Application", "GetApplicationBusAddress"),
                          timeoutMs);
  if (reply.status() == dbus::CallStatus::TimedOut) {
    unresponsive_.insert(object.bus);
    return bus_;
  }
  std::optional<std::string> address = reply.ok() ? dbus::readString(reply.message()) : std::nullopt;
  std::unique_ptr<dbus::Bus> peer = address ? dbus::Bus::peer(*address) : nullptr;
  dbus::Bus& chosen = peer ? *peer : bus_;
  peers_[object.bus] = std::move(peer);
  return chosen;
}

uint64_t Objects::callsSent() const {
  // With 10 calls on the bus, 4 on closed peers and 6 on an open one, the total is 20.
  uint64_t calls = bus_.callsSent() + closedPeerCalls_;
  for (const auto& [_, peer] : peers_) calls += peer ? peer->callsSent() : 0;
  return calls;
}

// An unknown count is not zero: the object is then asked for its children. The same goes for a
// negative count.
bool Objects::leaf(const ObjectRef& object) {
  const Known<int32_t>& count = facts_[object].childCount;
  return count && count->value && *count->value == 0;
}

// Unlike forget(), this also clears the timeouts and the record of who was asked for an address.
// Connections and the count of closed ones' calls are kept.
void Objects::requestDone() {
  facts_.clear();
  unresponsive_.clear();
  cacheRead_.clear();
  actionsAsked_.clear();
  peersAsked_.clear();
  for (auto& [_, peer] : peers_) {
    if (peer) peer->drain();
  }
}

}  // namespace tarnwick::atspi
