#pragma once
// What the current request has learned about accessible objects, asked of
// their applications on first use. Reading a list of children asks about
// every child at once (one wait for the lot), since a walk reads them next;
// reading a window's children reads its whole tree ahead, a level at a time.
// Everything is forgotten at the end of the request and after any change
// the companion makes.

#include <climits>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "companion/platform/accessibility.h"
#include "companion/platform/atspi/messages.h"
#include "companion/platform/dbus/bus.h"

namespace tarnwick::atspi {

template <typename T>
using Known = std::optional<AxResult<T>>;

// The facts about one object asked so far.
struct ObjectFacts {
  Known<uint32_t> role;
  Known<StateBits> states;
  Known<std::vector<std::string>> interfaces;
  Known<std::string> name;
  Known<std::string> description;
  Known<int32_t> childCount;
  Known<std::vector<ObjectRef>> children;
  Known<int32_t> actionCount;
  Known<std::vector<std::string>> actions;  // the toolkit's names, not the localized ones
  Known<Rect> extents;
  Known<ObjectRef> parent;
};

// Whether extents place the object: hidden elements report INT_MIN,INT_MIN
// with a size of 1×1.
inline bool placed(const Rect& r) { return r.origin.x != INT_MIN && r.origin.y != INT_MIN; }

// The error code of a call that did not answer as asked.
AxError errorFor(dbus::CallStatus status);

// Cached questions to the applications on one bus.
class Objects {
 public:
  // With windowCoords, extents are asked relative to each object's window:
  // where toolkits place objects in their own window (Wayland), GTK 4
  // answers screen coordinates with 0, 0 for every object, GTK 3 with its
  // window coordinates.
  Objects(dbus::Bus& bus, bool windowCoords) : bus_(bus), windowCoords_(windowCoords) {}
  bool windowCoords() const { return windowCoords_; }
  // Method calls sent so far, on the bus and to applications directly.
  uint64_t callsSent() const;

  AxResult<uint32_t> role(const ObjectRef& object, int timeoutMs);
  AxResult<StateBits> states(const ObjectRef& object, int timeoutMs);
  AxResult<std::vector<std::string>> interfaces(const ObjectRef& object, int timeoutMs);
  AxResult<std::string> name(const ObjectRef& object, int timeoutMs);
  AxResult<std::string> description(const ObjectRef& object, int timeoutMs);
  AxResult<std::vector<ObjectRef>> children(const ObjectRef& object, int timeoutMs);
  // Action names; none for an object without actions.
  AxResult<std::vector<std::string>> actions(const ObjectRef& object, int timeoutMs);
  AxResult<Rect> extents(const ObjectRef& object, int timeoutMs);
  AxResult<ObjectRef> parent(const ObjectRef& object, int timeoutMs);
  bool implements(const ObjectRef& object, const char* interface, int timeoutMs);

  // An uncached call on an object's application, answered within timeoutMs;
  // fails at once when that application already failed to answer in time
  // during this request.
  dbus::Reply call(const ObjectRef& object, DBusMessage* message, int timeoutMs);

  // After the companion changed something: everything may differ now.
  void forget() {
    facts_.clear();
    cacheRead_.clear();
    actionsAsked_.clear();
  }
  // At the end of a request: applications get another chance to answer.
  void requestDone();

 private:
  // A question and where its answer is kept.
  template <typename T>
  struct Question {
    Known<T> ObjectFacts::*slot;
    DBusMessage* (*message)(const ObjectRef&);
    std::optional<T> (*read)(DBusMessage*, const ObjectRef&);
    AxError unanswerable;  // when the object does not offer it
  };
  // A question sent in a batch, with what to do with its answer.
  struct Sent {
    dbus::Pending pending;
    std::function<void(dbus::Reply&)> store;
  };

  template <typename T>
  AxResult<T> ask(const ObjectRef& object, const Question<T>& question, int timeoutMs);
  template <typename T>
  void send(std::vector<Sent>& batch, const ObjectRef& object, const Question<T>& question, int timeoutMs);
  template <typename T>
  AxResult<T> answer(const ObjectRef& object, const Question<T>& question, dbus::Reply& reply);
  void collect(std::vector<Sent>& batch);
  void prefetch(const ObjectRef& parent, const std::vector<ObjectRef>& children, int timeoutMs);
  // The objects the application's cache lists below root.
  std::vector<ObjectRef> cachedDescendants(const ObjectRef& root);
  // Adds to the batch what can be asked about the object now and has not
  // been: its basic facts, its children, and for controls the rest.
  void askAhead(std::vector<Sent>& batch, const ObjectRef& object, bool withChildren, int timeoutMs);
  // Sends one question per action name; the list lands in the facts once
  // the batch is collected.
  void sendActionNames(std::vector<Sent>& batch, const ObjectRef& object, int32_t count, int timeoutMs);
  bool unresponsive(const ObjectRef& object) const { return unresponsive_.count(object.bus) > 0; }
  // The connection to send questions about the object on: the
  // application's own socket when it offers one, else the bus.
  dbus::Bus& route(const ObjectRef& object, int timeoutMs);
  // Sends on that connection, or not at all when the application already
  // failed to answer in time during this request.
  dbus::Pending sendTo(const ObjectRef& object, DBusMessage* message, int timeoutMs);
  // Reads, once per request, what the object's application lists about all
  // its objects in one answer: their roles, names, states, interfaces and
  // numbers of children. (Which objects it lists may lag behind the live
  // tree, so children are still read from the objects.)
  void readApplicationCache(const ObjectRef& object, int timeoutMs);
  // Whether the object is known to have no children.
  bool leaf(const ObjectRef& object);

  dbus::Bus& bus_;
  bool windowCoords_;
  std::map<ObjectRef, ObjectFacts> facts_;
  std::set<std::string> unresponsive_;  // applications that timed out in this request
  std::set<std::string> cacheRead_;     // applications whose cache this request read
  std::set<ObjectRef> actionsAsked_;    // action names sent for, in this request
  std::map<std::string, std::unique_ptr<dbus::Bus>> peers_;  // by bus name; null: none offered
  std::set<std::string> peersAsked_;    // asked in this request (a stopped one may answer later)
  uint64_t closedPeerCalls_ = 0;        // calls sent on peer connections since closed
};

}  // namespace tarnwick::atspi
