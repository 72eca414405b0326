#include "companion/platform/atspi/objects.h"

#include <algorithm>
#include <memory>

namespace tarnwick::atspi {
namespace {

// Lists longer than this are asked about one child at a time, as read.
constexpr size_t kMaxPrefetch = 256;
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
DBusMessage* askParent(const ObjectRef& o) { return propertyGet(o, kAccessible, "Parent"); }

std::optional<uint32_t> readRole(DBusMessage* m, const ObjectRef&) { return readUint(m); }
std::optional<StateBits> readStateSet(DBusMessage* m, const ObjectRef&) { return readStates(m); }
std::optional<std::vector<std::string>> readNames(DBusMessage* m, const ObjectRef&) { return readStrings(m); }
std::optional<std::string> readText(DBusMessage* m, const ObjectRef&) { return readStringProperty(m); }
std::optional<std::vector<ObjectRef>> readChildren(DBusMessage* m, const ObjectRef& o) { return readObjects(m, o.bus); }
std::optional<int32_t> readCount(DBusMessage* m, const ObjectRef&) { return readIntProperty(m); }
std::optional<Rect> readRect(DBusMessage* m, const ObjectRef&) { return readExtents(m); }
std::optional<ObjectRef> readParent(DBusMessage* m, const ObjectRef& o) { return readObject(m, o.bus); }

}  // namespace

AxError errorFor(CallStatus status) {
  switch (status) {
    case CallStatus::Ok:
      return kAXErrorSuccess;
    case CallStatus::TimedOut:
      return kAXErrorCannotComplete;
    case CallStatus::Gone:
    case CallStatus::NoObject:
      return kAXErrorInvalidUIElement;
    case CallStatus::Failed:
      break;
  }
  return kAXErrorFailure;
}

template <typename T>
AxResult<T> Objects::answer(const ObjectRef& object, const Question<T>& question, Reply& reply) {
  if (reply.status() == CallStatus::TimedOut) unresponsive_.insert(object.bus);
  if (reply.status() == CallStatus::Failed) return {question.unanswerable, std::nullopt};
  if (!reply.ok()) return {errorFor(reply.status()), std::nullopt};
  std::optional<T> value = question.read(reply.message(), object);
  if (!value) return {kAXErrorFailure, std::nullopt};
  return {kAXErrorSuccess, std::move(value)};
}

template <typename T>
AxResult<T> Objects::ask(const ObjectRef& object, const Question<T>& question, int timeoutMs) {
  Known<T>& known = facts_[object].*question.slot;
  if (known) return *known;
  if (unresponsive(object)) return {kAXErrorCannotComplete, std::nullopt};
  Reply reply = bus_.call(question.message(object), timeoutMs);
  AxResult<T> result = answer(object, question, reply);
  // A timeout is not remembered as a fact: the request may try again.
  if (result.error != kAXErrorCannotComplete) facts_[object].*question.slot = result;
  return result;
}

template <typename T>
void Objects::send(std::vector<Sent>& batch, const ObjectRef& object, const Question<T>& question, int timeoutMs) {
  if (facts_[object].*question.slot) return;
  Pending pending = bus_.send(question.message(object), timeoutMs);
  batch.push_back({std::move(pending), [this, object, question](Reply& reply) {
                     AxResult<T> result = answer(object, question, reply);
                     if (result.error != kAXErrorCannotComplete) facts_[object].*question.slot = result;
                   }});
}

void Objects::collect(std::vector<Sent>& batch) {
  for (Sent& sent : batch) {
    Reply reply = sent.pending.wait();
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
  return ask(o, QUESTION(Rect, extents, askExtents, readRect, kAXErrorAttributeUnsupported), t);
}
AxResult<ObjectRef> Objects::parent(const ObjectRef& o, int t) {
  return ask(o, QUESTION(ObjectRef, parent, askParent, readParent, kAXErrorAttributeUnsupported), t);
}

bool Objects::implements(const ObjectRef& object, const char* interface, int timeoutMs) {
  AxResult<std::vector<std::string>> names = interfaces(object, timeoutMs);
  return names.value && std::find(names.value->begin(), names.value->end(), interface) != names.value->end();
}

AxResult<std::vector<std::string>> Objects::actions(const ObjectRef& o, int t) {
  AxResult<std::vector<std::string>> names = interfaces(o, t);
  if (names.error) return {names.error, std::nullopt};
  if (!implements(o, kAction, t)) return {kAXErrorSuccess, std::vector<std::string>{}};
  if (facts_[o].actions) return *facts_[o].actions;
  AxResult<int32_t> count = ask(o, QUESTION(int32_t, actionCount, askActionCount, readCount, kAXErrorActionUnsupported), t);
  if (!count.value) return {count.error, std::nullopt};
  std::vector<Sent> batch;
  sendActionNames(batch, o, *count.value, t);
  collect(batch);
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
    Pending pending = bus_.send(withInt(callOn(object, kAction, "GetName"), i), t);
    batch.push_back({std::move(pending), [this, object, names, error, left, i](Reply& reply) {
                       if (reply.status() == CallStatus::TimedOut) unresponsive_.insert(object.bus);
                       std::optional<std::string> name = reply.ok() ? readString(reply.message()) : std::nullopt;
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
  bool known = facts_[o].children.has_value();
  AxResult<std::vector<ObjectRef>> result =
      ask(o, QUESTION(std::vector<ObjectRef>, children, askChildren, readChildren, kAXErrorAttributeUnsupported), t);
  if (!known && result.value) prefetch(o, *result.value, t);
  return result;
}

void Objects::prefetch(const ObjectRef& parent, const std::vector<ObjectRef>& children, int t) {
  if (unresponsive(parent)) return;
  size_t count = std::min(children.size(), kMaxPrefetch);
  std::vector<Sent> batch;
  for (size_t i = 0; i < count; ++i) {
    const ObjectRef& child = children[i];
    if (child.null()) continue;
    if (!facts_[child].parent) facts_[child].parent = AxResult<ObjectRef>{kAXErrorSuccess, parent};
    send(batch, child, QUESTION(uint32_t, role, askRole, readRole, kAXErrorAttributeUnsupported), t);
    send(batch, child, QUESTION(StateBits, states, askStates, readStateSet, kAXErrorAttributeUnsupported), t);
    send(batch, child, QUESTION(std::vector<std::string>, interfaces, askInterfaces, readNames, kAXErrorAttributeUnsupported), t);
    send(batch, child, QUESTION(std::string, name, askName, readText, kAXErrorAttributeUnsupported), t);
    send(batch, child, QUESTION(std::string, description, askDescription, readText, kAXErrorAttributeUnsupported), t);
  }
  collect(batch);
  // What the interfaces say each child can answer.
  for (size_t i = 0; i < count && !unresponsive(parent); ++i) {
    const ObjectRef& child = children[i];
    if (child.null()) continue;
    const Known<std::vector<std::string>>& names = facts_[child].interfaces;
    if (!names || !names->value) continue;
    auto offers = [&](const char* interface) {
      return std::find(names->value->begin(), names->value->end(), interface) != names->value->end();
    };
    if (offers(kAction)) send(batch, child, QUESTION(int32_t, actionCount, askActionCount, readCount, kAXErrorActionUnsupported), t);
    if (offers(kComponent)) send(batch, child, QUESTION(Rect, extents, askExtents, readRect, kAXErrorAttributeUnsupported), t);
  }
  collect(batch);
  for (size_t i = 0; i < count && !unresponsive(parent); ++i) {
    const ObjectRef& child = children[i];
    if (child.null()) continue;
    const Known<int32_t>& actionCount = facts_[child].actionCount;
    if (actionCount && actionCount->value && !facts_[child].actions) sendActionNames(batch, child, *actionCount->value, t);
  }
  collect(batch);
}

#undef QUESTION

Reply Objects::call(const ObjectRef& object, DBusMessage* message, int timeoutMs) {
  if (unresponsive(object)) {
    if (message) dbus_message_unref(message);
    return Reply(nullptr, CallStatus::TimedOut);
  }
  Reply reply = bus_.call(message, timeoutMs);
  if (reply.status() == CallStatus::TimedOut) unresponsive_.insert(object.bus);
  return reply;
}

void Objects::requestDone() {
  facts_.clear();
  unresponsive_.clear();
}

}  // namespace tarnwick::atspi
