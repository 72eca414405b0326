#pragma once
// Element handles of the AT-SPI backend.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "companion/platform/accessibility.h"
#include "companion/platform/atspi/messages.h"

namespace tarnwick::atspi {

// What a handle stands for. A menu's items sit directly under it in AT-SPI;
// the menu level is the extra element between them, so that a menu walk
// reads menu bar item → menu → items.
enum class HandleKind { SystemWide, Application, Node, MenuLevel };

// A handle on an accessible object (or on the whole desktop).
class AtspiElement : public ElementObject {
 public:
  AtspiElement(HandleKind kind, ObjectRef object, int32_t pid) : kind(kind), object(std::move(object)), pid(pid) {}

  bool denotesSameAs(const ElementObject& other) const override {
    const auto* o = dynamic_cast<const AtspiElement*>(&other);
    if (!o || o->kind != kind) return false;
    if (kind == HandleKind::Application) return o->pid == pid;
    return o->object == object;
  }

  const HandleKind kind;
  const ObjectRef object;  // empty for the desktop, or an application not on the bus
  const int32_t pid;       // the application's, when known (0 otherwise)
};

// The handle behind an element; null for another backend's.
inline const AtspiElement* handleOf(const Element& element) {
  return dynamic_cast<const AtspiElement*>(element.get());
}

// How long calls on the element may wait, in milliseconds; the library
// default when the caller set none.
inline int timeoutOf(const Element& element) {
  constexpr int kDefaultTimeoutMs = 800;
  float seconds = element ? element->messagingTimeout : 0;
  if (!(seconds > 0)) return kDefaultTimeoutMs;
  return static_cast<int>(std::clamp(std::ceil(seconds * 1000.0), 1.0, 600000.0));
}

}  // namespace tarnwick::atspi
