#include "companion/platform/atspi/atspi_accessibility.h"

#include <atspi/atspi-constants.h>

#include <algorithm>
#include <cmath>
#include <deque>

#include "companion/platform/atspi/accessibility_bus.h"

namespace tarnwick::atspi {
namespace {

constexpr int kBusQuestionTimeoutMs = 1000;  // questions the bus itself answers
constexpr int kRoleSearchBudget = 64;  // objects whose children are read
constexpr auto kReconnectPause = std::chrono::seconds(1);

// Carries an error over to an attribute result. A read that succeeded without a value becomes
// kAXErrorNoValue, so callers never see success with nothing in it.
template <typename T>
AxResult<AxValue> failed(const AxResult<T>& result) {
  return {result.error ? result.error : kAXErrorNoValue, std::nullopt};
}

AxResult<AxValue> value(AxValue v) { return {kAXErrorSuccess, std::move(v)}; }

}  // namespace

dbus::Bus* AtspiAccessibility::bus() {
  if (bus_ && bus_->connected()) return bus_.get();
  // The bus may come later (or come back): try again, but not on every call.
  auto now = std::chrono::steady_clock::now();
  if (lastAttempt_ != std::chrono::steady_clock::time_point{} && now - lastAttempt_ < kReconnectPause) return nullptr;
  lastAttempt_ = now;
  objects_.reset();
  bus_ = openAccessibilityBus();
  if (bus_) objects_ = std::make_unique<Objects>(*bus_, windows_.windowRelativePositions());
  return bus_.get();
}

Objects* AtspiAccessibility::objects() { return bus() ? objects_.get() : nullptr; }

// Handles keep their timeout in seconds while the calls here count milliseconds: 1500 becomes 1.5.
// Passing the caller's t on means that elements reached from another element keep its limit. The
// pid stays 0, since only application handles carry one.
Element AtspiAccessibility::node(const ObjectRef& object, int timeoutMs, HandleKind kind) {
  auto element = std::make_shared<AtspiElement>(kind, object, 0);
  element->messagingTimeout = static_cast<float>(timeoutMs) / 1000.0f;
  return element;
}

std::optional<int32_t> AtspiAccessibility::pidOf(const std::string& busName) {
  if (auto known = pids_.find(busName); known != pids_.end()) return known->second;
  dbus::Bus* b = bus();
  if (!b) return std::nullopt;
  DBusMessage* message = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS,
                                                      "GetConnectionUnixProcessID");
  dbus::Reply reply = b->call(dbus::withString(message, busName), kBusQuestionTimeoutMs);
  std::optional<uint32_t> pid = reply.ok() ? dbus::readUint(reply.message()) : std::nullopt;
  if (!pid) return std::nullopt;
  pids_[busName] = static_cast<int32_t>(*pid);
  return static_cast<int32_t>(*pid);
}

std::optional<ObjectRef> AtspiAccessibility::applicationObject(int32_t pid) {
  dbus::Bus* b = bus();
  if (!b || pid <= 0) return std::nullopt;
  dbus::Reply reply = b->call(callOn({kRegistry, kRootPath}, kAccessible, "GetChildren"), kBusQuestionTimeoutMs);
  std::optional<std::vector<ObjectRef>> apps = reply.ok() ? readObjects(reply.message(), kRegistry) : std::nullopt;
  if (!apps) return std::nullopt;
  for (const ObjectRef& app : *apps) {
    if (!app.null() && pidOf(app.bus) == pid) return app;
  }
  return std::nullopt;
}

// Always returns a handle, even when no application has this pid. The handle then holds a null
// object, and applicationAttribute answers kAXErrorCannotComplete for it, so the failure shows at
// the first read. The lookup is not repeated later for the same handle.
Element AtspiAccessibility::createApplication(int32_t pid) {
  std::optional<ObjectRef> app = applicationObject(pid);
  return std::make_shared<AtspiElement>(HandleKind::Application, app.value_or(ObjectRef{}), pid);
}

Element AtspiAccessibility::createSystemWide() {
  return std::make_shared<AtspiElement>(HandleKind::SystemWide, ObjectRef{}, 0);
}

void AtspiAccessibility::setMessagingTimeout(const Element& element, float seconds) {
  if (element) element->messagingTimeout = seconds;
}

// Tests the members directly instead of calling bus() or objects(), which could start a reconnect
// just to clean up. The origins go because windows may move between requests.
void AtspiAccessibility::requestDone() {
  if (objects_) objects_->requestDone();
  origins_.clear();
  if (bus_) bus_->drain();
  if (session_) session_->drain();
}

AxResult<AxValue> AtspiAccessibility::copyAttributeValue(const Element& element, const std::string& attribute) {
  // The handle's kind decides which attributes exist at all. The system-wide handle knows only its
  // role.
  const AtspiElement* handle = handleOf(element);
  if (!handle) return {kAXErrorIllegalArgument, std::nullopt};
  int t = timeoutOf(element);
  switch (handle->kind) {
    case HandleKind::SystemWide:
      if (attribute == "AXRole") return value(std::string("AXSystemWide"));
      return {kAXErrorAttributeUnsupported, std::nullopt};
    case HandleKind::Application:
      return applicationAttribute(*handle, attribute, t);
    case HandleKind::MenuLevel:
      return menuLevelAttribute(*handle, attribute, t);
    case HandleKind::Node:
      return nodeAttribute(*handle, attribute, t);
  }
  return {kAXErrorFailure, std::nullopt};
}

// ---- applications

std::vector<ObjectRef> AtspiAccessibility::windowsOf(const ObjectRef& app, int32_t pid, int t) {
  // Lists the application's windows front first. Failures are swallowed: with no connection or
  // unreadable children the list is empty, so callers that must tell an error from "no windows"
  // read the children themselves first.
  Objects* o = objects();
  std::vector<ObjectRef> windows;
  AxResult<std::vector<ObjectRef>> children = o ? o->children(app, t) : AxResult<std::vector<ObjectRef>>{};
  if (!children.value) return windows;
  for (const ObjectRef& child : *children.value) {
    AxResult<uint32_t> role = o->role(child, t);
    AxResult<StateBits> states = o->states(child, t);
    if (!role.value || !states.value || !isWindowRole(static_cast<int>(*role.value))) continue;
    // Minimised windows are not showing but still count as windows. Those that are neither showing
    // nor iconified are left out.
    if (hasState(*states.value, ATSPI_STATE_SHOWING) || hasState(*states.value, ATSPI_STATE_ICONIFIED)) {
      windows.push_back(child);
    }
  }
  // Front first, as the window manager stacks them.
  std::vector<DesktopWindow> stacked = windows_.frontFirst();
  // A window that matches none on the desktop gets the rank just past the last one and so sorts
  // behind those that do.
  auto rank = [&](const ObjectRef& window) { return shownIndex(window, pid, stacked, t).value_or(stacked.size()); };
  std::vector<std::pair<size_t, ObjectRef>> ranked;
  // Ranks are worked out once per window before sorting, so the comparison needs no further
  // lookups. The stable sort keeps the toolkit's order among equals: with three stacked windows,
  // ranks 3, 0, 3, 1 give the second, fourth, first and third window.
  for (const ObjectRef& window : windows) ranked.emplace_back(rank(window), window);
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  windows.clear();
  for (auto& [_, window] : ranked) windows.push_back(window);
  return windows;
}

// Takes the frontmost window that has the ACTIVE state. Nothing is returned when the application
// is in the background, and callers choose their own fallback.
std::optional<ObjectRef> AtspiAccessibility::focusedWindow(const ObjectRef& app, int32_t pid, int t) {
  for (const ObjectRef& window : windowsOf(app, pid, t)) {
    AxResult<StateBits> states = objects()->states(window, t);
    if (states.value && hasState(*states.value, ATSPI_STATE_ACTIVE)) return window;
  }
  return std::nullopt;
}

std::optional<ObjectRef> AtspiAccessibility::firstWithRole(const ObjectRef& root, int role, int t) {
  // Breadth first: menu bars and choosers sit near the top of a window.
  // (The toolkit's own search compares its role numbers, not AT-SPI's.)
  Objects* o = objects();
  std::deque<ObjectRef> queue = {root};
  // The budget counts objects whose children are read, not the children looked at, and so bounds
  // the number of reads in a large window. Past 64 the answer is "not found", even if a match lies
  // deeper.
  for (int budget = kRoleSearchBudget; !queue.empty() && budget > 0; --budget) {
    ObjectRef object = std::move(queue.front());
    queue.pop_front();
    AxResult<std::vector<ObjectRef>> children = o->children(object, t);
    // Only children are compared, never the root itself. identifierOf depends on this: it starts
    // at a window that has the file chooser role and wants the chooser inside it. An unreadable
    // child list counts as empty.
    for (const ObjectRef& child : children.value.value_or(std::vector<ObjectRef>{})) {
      AxResult<uint32_t> childRole = o->role(child, t);
      if (childRole.value && static_cast<int>(*childRole.value) == role) return child;
      if (!child.null()) queue.push_back(child);
    }
  }
  return std::nullopt;
}

std::optional<ObjectRef> AtspiAccessibility::firstMatch(const ObjectRef& root, const std::vector<int>& states, int t) {
  Objects* o = objects();
  if (!o) return std::nullopt;
  dbus::Reply reply = o->call(root, atspi::firstMatch(root, states), t);
  std::optional<std::vector<ObjectRef>> found = reply.ok() ? readObjects(reply.message(), root.bus) : std::nullopt;
  if (!found || found->empty() || found->front().null()) return std::nullopt;
  return found->front();
}

AxResult<AxValue> AtspiAccessibility::applicationAttribute(const AtspiElement& app, const std::string& attribute, int t) {
  Objects* o = objects();
  // A null object means createApplication found no such application, or could not ask.
  if (!o || app.object.null()) return {kAXErrorCannotComplete, std::nullopt};
  const ObjectRef& root = app.object;
  if (attribute == "AXRole") return value(std::string("AXApplication"));
  if (attribute == "AXTitle") {
    AxResult<std::string> name = o->name(root, t);
    return name.value ? value(*name.value) : failed(name);
  }
  if (attribute == "AXWindows" || attribute == "AXChildren") {
    // This read is made for its error. windowsOf turns a failed read into an empty list, and a
    // stalled application would otherwise look like one without windows.
    AxResult<std::vector<ObjectRef>> children = o->children(root, t);
    if (!children.value) return failed(children);
    ElementList list;
    for (const ObjectRef& window : windowsOf(root, app.pid, t)) list.push_back(node(window, t));
    return value(std::move(list));
  }
  if (attribute == "AXFocusedWindow" || attribute == "AXMainWindow") {
    AxResult<std::vector<ObjectRef>> children = o->children(root, t);
    if (!children.value) return failed(children);
    std::optional<ObjectRef> window = focusedWindow(root, app.pid, t);
    // The two attributes differ only here: the main window falls back to the frontmost one, while
    // the focused window has no value unless a window is active.
    if (!window && attribute == "AXMainWindow") {
      std::vector<ObjectRef> windows = windowsOf(root, app.pid, t);
      if (!windows.empty()) window = windows.front();
    }
    if (!window) return {kAXErrorNoValue, std::nullopt};
    return value(node(*window, t));
  }
  // A timeout must not read as "nothing there".
  if (attribute == "AXFocusedUIElement" || attribute == "AXMenuBar") {
    AxResult<std::vector<ObjectRef>> children = o->children(root, t);
    if (!children.value) return failed(children);
  }
  if (attribute == "AXFocusedUIElement") {
    // The search is confined to the active window, so an application in the background has no
    // focused element even if one of its widgets still has the FOCUSED state.
    std::optional<ObjectRef> window = focusedWindow(root, app.pid, t);
    std::optional<ObjectRef> focused = window ? firstMatch(*window, {ATSPI_STATE_FOCUSED}, t) : std::nullopt;
    if (!focused) return {kAXErrorNoValue, std::nullopt};
    return value(node(*focused, t));
  }
  if (attribute == "AXMenuBar") {
    std::optional<ObjectRef> window = focusedWindow(root, app.pid, t);
    // Without an active window the frontmost one supplies the menu bar, so the menus of a
    // background application can still be reached.
    if (!window) {
      std::vector<ObjectRef> windows = windowsOf(root, app.pid, t);
      if (!windows.empty()) window = windows.front();
    }
    std::optional<ObjectRef> bar = window ? firstWithRole(*window, ATSPI_ROLE_MENU_BAR, t) : std::nullopt;
    if (!bar) return {kAXErrorNoValue, std::nullopt};
    return value(node(*bar, t));
  }
  return {kAXErrorAttributeUnsupported, std::nullopt};
}

// ---- elements

AxResult<RoleFacts> AtspiAccessibility::roleFactsOf(const ObjectRef& object, int t) {
  // Gathers what axRolesFor needs to choose an AX role. Role and states are required and their
  // errors are passed on. The parent and child facts are extras: when they cannot be read they
  // keep their defaults and the call still succeeds.
  Objects* o = objects();
  if (!o) return {kAXErrorCannotComplete, std::nullopt};
  AxResult<uint32_t> role = o->role(object, t);
  if (!role.value) return {role.error, std::nullopt};
  AxResult<StateBits> states = o->states(object, t);
  if (!states.value) return {states.error, std::nullopt};
  RoleFacts facts;
  facts.role = static_cast<int>(*role.value);
  facts.states = *states.value;
  // These further reads are made only for roles whose mapping takes them into account, which
  // spares other objects the calls.
  if (facts.role == ATSPI_ROLE_MENU || isWindowRole(facts.role)) {
    AxResult<ObjectRef> parent = o->parent(object, t);
    if (parent.value && !parent.value->null()) {
      AxResult<uint32_t> parentRole = o->role(*parent.value, t);
      if (parentRole.value) facts.parentRole = static_cast<int>(*parentRole.value);
    }
  }
  if (facts.role == ATSPI_ROLE_COMBO_BOX) facts.editableChild = editableChild(object, t).has_value();
  if (facts.role == ATSPI_ROLE_TOGGLE_BUTTON) {
    AxResult<std::vector<ObjectRef>> children = o->children(object, t);
    for (const ObjectRef& child : children.value.value_or(std::vector<ObjectRef>{})) {
      AxResult<uint32_t> childRole = o->role(child, t);
      // An unreadable role becomes -1, which equals none of the menu roles.
      int r = childRole.value ? static_cast<int>(*childRole.value) : -1;
      if (r == ATSPI_ROLE_MENU || r == ATSPI_ROLE_MENU_ITEM || r == ATSPI_ROLE_POPUP_MENU) facts.menuChild = true;
    }
  }
  return {kAXErrorSuccess, facts};
}

AxResult<AxRoles> AtspiAccessibility::rolesOf(const ObjectRef& object, int t) {
  AxResult<RoleFacts> facts = roleFactsOf(object, t);
  if (!facts.value) return {facts.error, std::nullopt};
  return {kAXErrorSuccess, axRolesFor(*facts.value)};
}

// Finds an editable text field among the direct children only. Callers that expect one deeper,
// such as identifierOf, step down a level themselves.
std::optional<ObjectRef> AtspiAccessibility::editableChild(const ObjectRef& object, int t) {
  Objects* o = objects();
  AxResult<std::vector<ObjectRef>> children = o->children(object, t);
  for (const ObjectRef& child : children.value.value_or(std::vector<ObjectRef>{})) {
    AxResult<uint32_t> role = o->role(child, t);
    AxResult<StateBits> states = o->states(child, t);
    if (!role.value || !states.value) continue;
    bool text = *role.value == ATSPI_ROLE_TEXT || *role.value == ATSPI_ROLE_ENTRY;
    if (text && hasState(*states.value, ATSPI_STATE_EDITABLE)) return child;
  }
  return std::nullopt;
}

// A failed read counts as "not a window", so callers cannot tell an error from a no.
bool AtspiAccessibility::isWindow(const ObjectRef& object, int t) {
  AxResult<AxRoles> roles = rolesOf(object, t);
  return roles.value && roles.value->role == "AXWindow";
}

// Uses objects() without a check, so it may be reached only after a caller has found a connection,
// as nodeAttribute and menuLevelAttribute do.
AxResult<bool> AtspiAccessibility::hasStateOf(const ObjectRef& object, int state, int t) {
  AxResult<StateBits> states = objects()->states(object, t);
  if (!states.value) return {states.error, std::nullopt};
  return {kAXErrorSuccess, hasState(*states.value, state)};
}

AxResult<AxValue> AtspiAccessibility::titleOf(const ObjectRef& object, int t) {
  AxResult<std::string> name = objects()->name(object, t);
  if (!name.value) return failed(name);
  // Windows with header bars have no accessible name; the window's own
  // title is what the user sees.
  if (name.value->empty() && isWindow(object, t)) {
    if (std::optional<DesktopWindow> window = desktopWindowFor(object, t)) return value(window->title);
  }
  return value(*name.value);
}

AxResult<AxValue> AtspiAccessibility::identifierOf(const ObjectRef& object, int t) {
  Objects* o = objects();
  AxResult<uint32_t> role = o->role(object, t);
  if (!role.value) return failed(role);
  if (*role.value == ATSPI_ROLE_FILE_CHOOSER && isWindow(object, t)) {
    // A chooser that saves shows its name field above the browser: the
    // first part of the chooser inside the window.
    std::optional<ObjectRef> chooser = firstWithRole(object, ATSPI_ROLE_FILE_CHOOSER, t);
    AxResult<std::vector<ObjectRef>> parts = chooser ? o->children(*chooser, t) : AxResult<std::vector<ObjectRef>>{};
    bool saving = false;
    if (parts.value && !parts.value->empty() && hasStateOf(parts.value->front(), ATSPI_STATE_SHOWING, t).value.value_or(false)) {
      // The name field sits in that part, or one level further down.
      const ObjectRef& top = parts.value->front();
      saving = editableChild(top, t).has_value();
      for (const ObjectRef& part : o->children(top, t).value.value_or(std::vector<ObjectRef>{})) {
        saving = saving || editableChild(part, t).has_value();
      }
    }
    return value(std::string(saving ? "save-panel" : "open-panel"));
  }
  dbus::Reply reply = o->call(object, propertyGet(object, kAccessible, "AccessibleId"), t);
  std::optional<std::string> id = reply.ok() ? readStringProperty(reply.message()) : std::nullopt;
  if (!id || id->empty()) return {reply.status() == dbus::CallStatus::TimedOut ? kAXErrorCannotComplete : kAXErrorNoValue, std::nullopt};
  return value(*id);
}

AxResult<AxValue> AtspiAccessibility::valueOf(const ObjectRef& object, int t) {
  Objects* o = objects();
  AxResult<RoleFacts> facts = roleFactsOf(object, t);
  if (!facts.value) return failed(facts);
  AxRoles roles = axRolesFor(*facts.value);
  if (isCheckedRole(facts.value->role) && roles.role != "AXMenuButton") {
    int state = roles.role == "AXDisclosureTriangle" ? ATSPI_STATE_EXPANDED : ATSPI_STATE_CHECKED;
    return value(AxNumber{hasState(facts.value->states, state) ? 1.0 : 0.0});
  }
  if (isNumericRole(roles.role) && o->implements(object, kValue, t)) {
    dbus::Reply reply = o->call(object, propertyGet(object, kValue, "CurrentValue"), t);
    std::optional<double> number = reply.ok() ? readDoubleProperty(reply.message()) : std::nullopt;
    if (!number) return {reply.ok() ? kAXErrorNoValue : errorFor(reply.status()), std::nullopt};
    return value(AxNumber{*number});
  }
  ObjectRef textObject = object;
  if (roles.role == "AXComboBox") textObject = editableChild(object, t).value_or(object);
  if (roles.role == "AXPopUpButton") {
    AxResult<std::string> name = o->name(object, t);
    return name.value ? value(*name.value) : failed(name);
  }
  if (!o->implements(textObject, kText, t)) return {kAXErrorNoValue, std::nullopt};
  DBusMessage* message = dbus::withInt(dbus::withInt(callOn(textObject, kText, "GetText"), 0), -1);
  dbus::Reply reply = o->call(textObject, message, t);
  std::optional<std::string> text = reply.ok() ? dbus::readString(reply.message()) : std::nullopt;
  if (!text) return {reply.ok() ? kAXErrorNoValue : errorFor(reply.status()), std::nullopt};
  return value(*text);
}

// Routes an attribute of an ordinary object to the method that works it out. The connection is
// checked once here, and helpers such as titleOf and hasStateOf rely on that.
AxResult<AxValue> AtspiAccessibility::nodeAttribute(const AtspiElement& element, const std::string& attribute, int t) {
  Objects* o = objects();
  if (!o) return {kAXErrorCannotComplete, std::nullopt};
  const ObjectRef& object = element.object;
  if (attribute == "AXRole" || attribute == "AXSubrole") {
    AxResult<AxRoles> roles = rolesOf(object, t);
    if (!roles.value) return failed(roles);
    if (attribute == "AXRole") return value(roles.value->role);
    if (!roles.value->subrole) return {kAXErrorNoValue, std::nullopt};
    return value(*roles.value->subrole);
  }
  if (attribute == "AXTitle") return titleOf(object, t);
  if (attribute == "AXDescription") {
    AxResult<std::string> description = o->description(object, t);
    return description.value ? value(*description.value) : failed(description);
  }
  if (attribute == "AXValue") return valueOf(object, t);
  if (attribute == "AXIdentifier") return identifierOf(object, t);
  if (attribute == "AXEnabled" || attribute == "AXFocused" || attribute == "AXMain") {
    // Insensitive widgets still take actions and do nothing: SENSITIVE is
    // what tells whether a control works.
    int state = attribute == "AXEnabled" ? ATSPI_STATE_SENSITIVE : ATSPI_STATE_FOCUSED;
    // Focus on a window means being the active one: AXFocused reads ACTIVE on a window but FOCUSED
    // on a button. AXMain exists only for windows, so a button gets kAXErrorAttributeUnsupported.
    // AXEnabled skips the window test and its calls.
    if (attribute != "AXEnabled" && isWindow(object, t)) state = ATSPI_STATE_ACTIVE;
    else if (attribute == "AXMain") return {kAXErrorAttributeUnsupported, std::nullopt};
    AxResult<bool> flag = hasStateOf(object, state, t);
    return flag.value ? value(*flag.value) : failed(flag);
  }
  if (attribute == "AXPosition" || attribute == "AXSize") {
    if (!o->implements(object, kComponent, t)) {
      // A plain "no" from implements does not say why. Reading the interface list again separates
      // a failed read, whose error is returned, from an object that really has no position or
      // size.
      AxResult<std::vector<std::string>> names = o->interfaces(object, t);
      return {names.error ? names.error : kAXErrorAttributeUnsupported, std::nullopt};
    }
    AxResult<Rect> frame = screenFrame(object, t);
    if (!frame.value) return failed(frame);
    if (!placed(*frame.value)) return {kAXErrorNoValue, std::nullopt};
    if (attribute == "AXPosition") return value(frame.value->origin);
    return value(frame.value->size);
  }
  if (attribute == "AXChildren") {
    AxResult<uint32_t> role = o->role(object, t);
    if (!role.value) return failed(role);
    // A menu's only child is a second handle on the same object, of kind MenuLevel. Readers thus
    // meet the shape the menu tests build: the item "File" holds one AXMenu, and that holds New
    // and the rest. The different kind is also what stops the descent from repeating itself.
    if (isMenuRole(static_cast<int>(*role.value))) return value(ElementList{node(object, t, HandleKind::MenuLevel)});
    return childElements(object, t);
  }
  return {kAXErrorAttributeUnsupported, std::nullopt};
}

// Answers for the AXMenu layer, which has no AT-SPI object of its own and borrows the menu's. Here
// the children are the real items. A title is not supported, as it belongs to the menu item one
// level up.
AxResult<AxValue> AtspiAccessibility::menuLevelAttribute(const AtspiElement& element, const std::string& attribute,
                                                         int t) {
  Objects* o = objects();
  if (!o) return {kAXErrorCannotComplete, std::nullopt};
  const ObjectRef& menu = element.object;
  if (attribute == "AXRole") {
    AxResult<uint32_t> role = o->role(menu, t);  // the menu must still be there
    return role.value ? value(std::string("AXMenu")) : failed(role);
  }
  if (attribute == "AXEnabled") {
    AxResult<bool> flag = hasStateOf(menu, ATSPI_STATE_SENSITIVE, t);
    return flag.value ? value(*flag.value) : failed(flag);
  }
  if (attribute == "AXChildren") return childElements(menu, t);
  return {kAXErrorAttributeUnsupported, std::nullopt};
}

// Wraps the children as elements with the same timeout. Null references are dropped, so the list
// may be shorter than the toolkit's, and an object without children gives an empty list rather
// than an error.
AxResult<AxValue> AtspiAccessibility::childElements(const ObjectRef& object, int t) {
  AxResult<std::vector<ObjectRef>> children = objects()->children(object, t);
  if (!children.value) return failed(children);
  ElementList list;
  for (const ObjectRef& child : *children.value) {
    if (!child.null()) list.push_back(node(child, t));
  }
  return value(std::move(list));
}

}  // namespace tarnwick::atspi
