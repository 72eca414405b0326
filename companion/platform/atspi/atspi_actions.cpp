// What the accessibility service changes: values, focus, windows, actions;
// and hit testing, process ids and the trust check.

#include <atspi/atspi-constants.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <thread>

#include "companion/platform/atspi/atspi_accessibility.h"
#include "companion/platform/events.h"

namespace tarnwick::atspi {
namespace {

// Carries out accessibility requests by turning them into AT-SPI calls on an application's objects
// or into requests to the window system. The public methods unpack the element's handle, turn away
// the kinds they don't serve and take the timeout from the element; helpers such as setValue,
// press and windowWrite then do the work. Windows are moved and raised through windows_, while
// text, numbers, focus and presses go over the bus. Once a write or action has been tried, the
// object store is told to forget and origins_ is cleared, so later reads ask again. Hit testing
// narrows from desktop window to application window to innermost child.
constexpr int kStatusTimeoutMs = 1000;
// Bounds the descent in copyElementAtPosition, so two objects that name each other as the child at
// a point can't loop forever. At the limit the object reached so far is the answer.
constexpr int kMaxHitDepth = 32;
// Bounds the climb in windowOf in the same way, against a parent chain that runs in a circle.
constexpr int kMaxParentHops = 64;
constexpr auto kChooserPatience = std::chrono::seconds(2);
constexpr auto kChooserPoll = std::chrono::milliseconds(20);
constexpr const char* kStatusInterface = "org.a11y.Status";
const ObjectRef kStatusObject{"org.a11y.Bus", "/org/a11y/bus"};
// What "press" means, in order of preference among the toolkit's actions.
constexpr const char* kPressActions[] = {"click", "press", "activate", "toggle"};

// A whole decimal number; nothing for anything else.
std::optional<double> parseNumber(const std::string& text) {
  double number = 0;
  const char* end = text.data() + text.size();
  // from_chars ignores the locale and skips no blanks, so "12.5" gives 12.5 while "", " 12", "+12"
  // and "12px" give nothing. It does accept "inf" and "nan", which is why the result must also be
  // finite.
  auto [stop, error] = std::from_chars(text.data(), end, number);
  if (error != std::errc() || stop != end || !std::isfinite(number)) return std::nullopt;
  return number;
}

std::string numberText(double number) {
  char buffer[32];
  // Fifteen significant digits hide binary rounding: 0.1 becomes "0.1" and 3 becomes "3". The
  // longest result, such as "-1.23456789012345e-308", fits the buffer.
  std::snprintf(buffer, sizeof buffer, "%.15g", number);
  return buffer;
}

AxError replyError(const dbus::Reply& reply) {
  if (!reply.ok()) return errorFor(reply.status());
  std::optional<bool> done = dbus::readBool(reply.message());
  return done.value_or(true) ? kAXErrorSuccess : kAXErrorFailure;
}

bool contains(const Rect& r, double x, double y) {
  // Left and top edges are inside, right and bottom edges outside, so two windows side by side
  // never both claim a point. A frame at 0 with width 100 holds 0 and 99.5 but not 100.
  return x >= r.origin.x && y >= r.origin.y && x < r.origin.x + r.size.width && y < r.origin.y + r.size.height;
}

}  // namespace

// ---- writes

AxError AtspiAccessibility::setValue(const ObjectRef& object, const AxValue& written, int t) {
  Objects* o = objects();
  AxResult<AxRoles> roles = rolesOf(object, t);
  if (!roles.value) return roles.error;
  ObjectRef target = object;
  if (roles.value->role == "AXComboBox") target = editableChild(object, t).value_or(object);
  const std::string* text = std::get_if<std::string>(&written);
  const AxNumber* number = std::get_if<AxNumber>(&written);
  if (!text && !number) return kAXErrorIllegalArgument;

  AxResult<StateBits> states = o->states(target, t);
  if (!states.value) return states.error;
  if (o->implements(target, kEditableText, t) && hasState(*states.value, ATSPI_STATE_EDITABLE) &&
      !isNumericRole(roles.value->role)) {
    std::string contents = text ? *text : numberText(number->value);
    AxError error = replyError(o->call(target, dbus::withString(callOn(target, kEditableText, "SetTextContents"), contents), t));
    if (!error) awaitChooserReady(target, t);
    return error;
  }
  if (o->implements(target, kValue, t)) {
    std::optional<double> wanted = number ? std::optional<double>(number->value) : parseNumber(*text);
    if (!wanted) return kAXErrorIllegalArgument;
    return replyError(o->call(target, propertySetDouble(target, kValue, "CurrentValue", *wanted), t));
  }
  return kAXErrorAttributeUnsupported;
}

std::optional<ObjectRef> AtspiAccessibility::windowOf(const ObjectRef& object, int t) {
  Objects* o = objects();
  ObjectRef current = object;
  for (int hops = 0; hops < kMaxParentHops; ++hops) {
    AxResult<uint32_t> role = o->role(current, t);
    if (!role.value) return std::nullopt;
    // The object itself is tested first, so a window is its own answer. The role screens out
    // ordinary objects before isWindow is asked.
    if (isWindowRole(static_cast<int>(*role.value)) && isWindow(current, t)) return current;
    AxResult<ObjectRef> parent = o->parent(current, t);
    // The top of a tree may report no parent or name itself; both end the climb without a window.
    if (!parent.value || parent.value->null() || *parent.value == current) return std::nullopt;
    current = *parent.value;
  }
  return std::nullopt;
}

void AtspiAccessibility::awaitChooserReady(const ObjectRef& field, int t) {
  // A file chooser checks a new name from its idle loop: until then its
  // default button stays insensitive and Return does nothing.
  std::optional<ObjectRef> window = windowOf(field, t);
  AxResult<uint32_t> role = window ? objects()->role(*window, t) : AxResult<uint32_t>{};
  if (!role.value || *role.value != ATSPI_ROLE_FILE_CHOOSER) return;
  std::optional<ObjectRef> button = firstMatch(*window, {ATSPI_STATE_IS_DEFAULT, ATSPI_STATE_SHOWING}, t);
  if (!button) return;
  auto deadline = std::chrono::steady_clock::now() + kChooserPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    dbus::Reply reply = objects()->call(*button, callOn(*button, kAccessible, "GetState"), t);
    std::optional<StateBits> states = reply.ok() ? readStates(reply.message()) : std::nullopt;
    if (!states || hasState(*states, ATSPI_STATE_SENSITIVE)) return;
    std::this_thread::sleep_for(kChooserPoll);
  }
}

AxError AtspiAccessibility::windowWrite(const ObjectRef& object, const std::string& attribute, const AxValue& written,
                                        int t) {
  // If the window can't be matched to a single one on screen, the write fails instead of reaching
  // another window.
  std::optional<DesktopWindow> window = desktopWindowFor(object, t);
  if (!window) return kAXErrorCannotComplete;
  if (attribute == "AXMain" || attribute == "AXFocused") {
    const bool* flag = std::get_if<bool>(&written);
    if (!flag) return kAXErrorIllegalArgument;
    if (!*flag) return kAXErrorSuccess;  // nothing asks a window to step back
    return windows_.activate(window->id) ? kAXErrorSuccess : kAXErrorCannotComplete;
  }
  // One of these stays empty, so that a move carries no size and a resize no position. Any
  // attribute other than AXPosition is taken as a size here, so the caller must filter the names
  // first.
  std::optional<Point> origin;
  std::optional<Size> size;
  if (attribute == "AXPosition") {
    const Point* point = std::get_if<Point>(&written);
    if (!point || !std::isfinite(point->x) || !std::isfinite(point->y)) return kAXErrorIllegalArgument;
    origin = *point;
  } else {
    const Size* wanted = std::get_if<Size>(&written);
    if (!wanted || !std::isfinite(wanted->width) || !std::isfinite(wanted->height)) return kAXErrorIllegalArgument;
    size = *wanted;
  }
  return windows_.moveResize(window->id, origin, size) ? kAXErrorSuccess : kAXErrorCannotComplete;
}

AxError AtspiAccessibility::setAttributeValue(const Element& element, const std::string& attribute,
                                              const AxValue& written) {
  const AtspiElement* handle = handleOf(element);
  if (!handle) return kAXErrorIllegalArgument;
  if (handle->kind != HandleKind::Node) return kAXErrorAttributeUnsupported;
  Objects* o = objects();
  if (!o) return kAXErrorCannotComplete;
  int t = timeoutOf(element);
  const ObjectRef& object = handle->object;
  AxError result = kAXErrorAttributeUnsupported;
  bool window = isWindow(object, t);
  // Tested ahead of the window branch, so AXValue goes to setValue for windows as well.
  if (attribute == "AXValue") {
    result = setValue(object, written, t);
  } else if (window && (attribute == "AXMain" || attribute == "AXFocused" || attribute == "AXPosition" ||
                        attribute == "AXSize")) {
    result = windowWrite(object, attribute, written, t);
  } else if (attribute == "AXFocused") {
    const bool* flag = std::get_if<bool>(&written);
    if (!flag) return kAXErrorIllegalArgument;
    // Focus can be taken but not given up: writing false succeeds without a call.
    result = *flag ? replyError(o->call(object, callOn(object, kComponent, "GrabFocus"), t)) : kAXErrorSuccess;
  }
  // Done after failures too, because a call that timed out may still have taken effect in the
  // application.
  o->forget();
  origins_.clear();
  return result;
}

AxResult<bool> AtspiAccessibility::isAttributeSettable(const Element& element, const std::string& attribute) {
  const AtspiElement* handle = handleOf(element);
  if (!handle) return {kAXErrorIllegalArgument, std::nullopt};
  if (handle->kind != HandleKind::Node) return {kAXErrorSuccess, false};
  Objects* o = objects();
  if (!o) return {kAXErrorCannotComplete, std::nullopt};
  int t = timeoutOf(element);
  const ObjectRef& object = handle->object;
  AxResult<AxRoles> roles = rolesOf(object, t);
  if (!roles.value) return {roles.error, std::nullopt};
  bool window = roles.value->role == "AXWindow";
  if (attribute == "AXMain" || attribute == "AXPosition" || attribute == "AXSize") return {kAXErrorSuccess, window};
  if (attribute == "AXFocused") {
    if (window) return {kAXErrorSuccess, true};
    AxResult<bool> focusable = hasStateOf(object, ATSPI_STATE_FOCUSABLE, t);
    return focusable;
  }
  if (attribute != "AXValue") return {kAXErrorSuccess, false};
  ObjectRef target = object;
  // Picks the same target as setValue, so the answer describes the object that would be written.
  if (roles.value->role == "AXComboBox") target = editableChild(object, t).value_or(object);
  AxResult<StateBits> states = o->states(target, t);
  if (!states.value) return {states.error, std::nullopt};
  bool editable = o->implements(target, kEditableText, t) && hasState(*states.value, ATSPI_STATE_EDITABLE);
  // The value interface alone doesn't make an element settable; its role must be numeric too.
  bool ranged = isNumericRole(roles.value->role) && o->implements(target, kValue, t);
  return {kAXErrorSuccess, editable || ranged};
}

// ---- actions

AxResult<std::vector<std::string>> AtspiAccessibility::copyActionNames(const Element& element) {
  const AtspiElement* handle = handleOf(element);
  if (!handle) return {kAXErrorIllegalArgument, std::nullopt};
  if (handle->kind != HandleKind::Node) return {kAXErrorSuccess, std::vector<std::string>{}};
  Objects* o = objects();
  if (!o) return {kAXErrorCannotComplete, std::nullopt};
  int t = timeoutOf(element);
  AxResult<std::vector<std::string>> names = o->actions(handle->object, t);
  if (!names.value) return names;
  std::vector<std::string> actions;
  // Several toolkit names fold into one AXPress: an object with "toggle" and "click" lists it
  // once. Toolkit actions outside the table aren't reported.
  for (const char* press : kPressActions) {
    if (std::find(names.value->begin(), names.value->end(), press) != names.value->end()) {
      actions.push_back("AXPress");
      break;
    }
  }
  if (isWindow(handle->object, t)) actions.push_back("AXRaise");
  return {kAXErrorSuccess, actions};
}

AxError AtspiAccessibility::doAction(const ObjectRef& object, int32_t index, int t) {
  return replyError(objects()->call(object, dbus::withInt(callOn(object, kAction, "DoAction"), index), t));
}

AxError AtspiAccessibility::press(const ObjectRef& object, int t) {
  AxResult<std::vector<std::string>> names = objects()->actions(object, t);
  if (!names.value) return names.error;
  // The outer loop runs over the preferences, not the object's list: for {"toggle", "click"} it
  // finds "click" first and performs index 1.
  for (const char* press : kPressActions) {
    auto found = std::find(names.value->begin(), names.value->end(), press);
    if (found != names.value->end()) return doAction(object, static_cast<int32_t>(found - names.value->begin()), t);
  }
  return kAXErrorActionUnsupported;
}

AxError AtspiAccessibility::performAction(const Element& element, const std::string& action) {
  const AtspiElement* handle = handleOf(element);
  if (!handle) return kAXErrorIllegalArgument;
  if (handle->kind != HandleKind::Node) return kAXErrorActionUnsupported;
  Objects* o = objects();
  if (!o) return kAXErrorCannotComplete;
  int t = timeoutOf(element);
  AxError result = kAXErrorActionUnsupported;
  if (action == "AXPress") {
    result = press(handle->object, t);
  } else if (action == "AXRaise" && isWindow(handle->object, t)) {
    std::optional<DesktopWindow> window = desktopWindowFor(handle->object, t);
    // Raising goes through the window system, not the toolkit, and needs a matched desktop window.
    result = !window ? kAXErrorCannotComplete : windows_.activate(window->id) ? kAXErrorSuccess : kAXErrorCannotComplete;
  }
  o->forget();
  origins_.clear();
  return result;
}

bool AtspiAccessibility::takeGoToFolderStroke(uint16_t keyCode, uint64_t flags) {
  constexpr uint16_t kKeyG = 5;
  constexpr uint64_t kWanted = kCGEventFlagMaskCommand | kCGEventFlagMaskShift;
  constexpr uint64_t kOthers = kCGEventFlagMaskControl | kCGEventFlagMaskAlternate;
  // showFileLocation comes last because it acts: it runs only once the keys match, so other
  // strokes cost no bus calls. Control or Option rules the stroke out, while flags outside these
  // masks, such as Caps Lock, are ignored.
  return keyCode == kKeyG && (flags & kWanted) == kWanted && !(flags & kOthers) && showFileLocation();
}

bool AtspiAccessibility::showFileLocation() {
  std::vector<DesktopWindow> front = windows_.frontFirst();
  Objects* o = objects();
  if (front.empty() || !o) return false;
  // No element is involved whose timeout could be used, so a fixed half second applies to each
  // call.
  constexpr int t = 500;
  std::optional<ObjectRef> app = applicationObject(front.front().pid);
  std::optional<ObjectRef> window = app ? focusedWindow(*app, front.front().pid, t) : std::nullopt;
  AxResult<uint32_t> role = window ? o->role(*window, t) : AxResult<uint32_t>{};
  if (!role.value || *role.value != ATSPI_ROLE_FILE_CHOOSER) return false;
  std::optional<ObjectRef> chooser = firstWithRole(*window, ATSPI_ROLE_FILE_CHOOSER, t);
  AxResult<std::vector<std::string>> names = chooser ? o->actions(*chooser, t) : AxResult<std::vector<std::string>>{};
  if (!names.value) return false;
  // This action isn't among kPressActions, so press() would not reach it; its index is looked up
  // here instead.
  auto found = std::find(names.value->begin(), names.value->end(), "show_location");
  if (found == names.value->end()) return false;
  bool done = doAction(*chooser, static_cast<int32_t>(found - names.value->begin()), t) == kAXErrorSuccess;
  o->forget();
  origins_.clear();
  return done;
}

// ---- hit testing and owners

AxResult<Element> AtspiAccessibility::copyElementAtPosition(const Element& systemWide, float x, float y) {
  const AtspiElement* handle = handleOf(systemWide);
  if (!handle || handle->kind != HandleKind::SystemWide) return {kAXErrorIllegalArgument, std::nullopt};
  Objects* o = objects();
  if (!o) return {kAXErrorCannotComplete, std::nullopt};
  int t = timeoutOf(systemWide);
  // The window on top at that point decides; then its application's
  // window there, then the deepest child there (each level answers for its
  // direct children only).
  std::optional<DesktopWindow> top;
  for (const DesktopWindow& window : windows_.frontFirst()) {
    if (contains(window.frame, x, y)) {
      top = window;
      break;
    }
  }
  if (!top) return {kAXErrorNoValue, std::nullopt};
  std::optional<ObjectRef> app = applicationObject(top->pid);
  if (!app) return {kAXErrorNoValue, std::nullopt};
  std::optional<ObjectRef> current;
  Point point{x, y};  // in the coordinates the window's toolkit reports
  if (!windows_.windowRelativePositions()) {
    for (const ObjectRef& window : windowsOf(*app, top->pid, t)) {
      AxResult<Rect> frame = o->extents(window, t);
      if (frame.value && contains(*frame.value, x, y)) {
        current = window;
        break;
      }
    }
  } else {
    current = windowShownAs(*app, *top, t);
    std::optional<Placement> placement = current ? originOf(*current, t) : std::nullopt;
    if (!placement) return {kAXErrorNoValue, std::nullopt};
    point = {(x - placement->origin.x) / placement->scale, (y - placement->origin.y) / placement->scale};
    // The title bar and borders the compositor draws are the window's too.
    AxResult<Rect> frame = o->extents(*current, t);
    if (!frame.value || !contains(*frame.value, point.x, point.y)) return {kAXErrorSuccess, node(*current, t)};
  }
  if (!current) return {kAXErrorNoValue, std::nullopt};
  for (int depth = 0; depth < kMaxHitDepth; ++depth) {
    DBusMessage* message =
        withPointQuery(callOn(*current, kComponent, "GetAccessibleAtPoint"), static_cast<int32_t>(std::floor(point.x)),
                       static_cast<int32_t>(std::floor(point.y)), o->windowCoords());
    dbus::Reply reply = o->call(*current, message, t);
    if (reply.status() == dbus::CallStatus::TimedOut) return {kAXErrorCannotComplete, std::nullopt};
    std::optional<ObjectRef> child = reply.ok() ? readObject(reply.message(), current->bus) : std::nullopt;
    if (!child || child->null() || *child == *current) break;
    current = *child;
  }
  // A control's own label, named as the control (GTK 4 gives its check
  // buttons one, and answers the deepest object at once), is part of the
  // control: the control is what is hit.
  AxResult<uint32_t> role = o->role(*current, t);
  if (role.value && *role.value == ATSPI_ROLE_LABEL) {
    AxResult<ObjectRef> parent = o->parent(*current, t);
    AxResult<std::string> label = o->name(*current, t);
    AxResult<std::string> control = parent.value ? o->name(*parent.value, t) : AxResult<std::string>{};
    if (label.value && control.value && !label.value->empty() && *label.value == *control.value)
      current = *parent.value;
  }
  return {kAXErrorSuccess, node(*current, t)};
}

AxResult<int32_t> AtspiAccessibility::getPid(const Element& element) {
  const AtspiElement* handle = handleOf(element);
  if (!handle || handle->kind == HandleKind::SystemWide) return {kAXErrorIllegalArgument, std::nullopt};
  if (handle->kind == HandleKind::Application) return {kAXErrorSuccess, handle->pid};
  // A node carries no process id of its own; its connection's name on the bus leads to the owner.
  // If that has no answer, the element is reported as invalid.
  std::optional<int32_t> pid = pidOf(handle->object.bus);
  if (!pid) return {kAXErrorInvalidUIElement, std::nullopt};
  return {kAXErrorSuccess, *pid};
}

// ---- trust

dbus::Bus* AtspiAccessibility::session() {
  if (!session_ || !session_->connected()) session_ = dbus::Bus::session();
  return session_.get();
}

bool AtspiAccessibility::accessibilityEnabled() {
  dbus::Bus* s = session();
  if (!s) return false;
  dbus::Reply reply = s->call(propertyGet(kStatusObject, kStatusInterface, "IsEnabled"), kStatusTimeoutMs);
  if (!reply.ok()) return false;
  DBusMessageIter iter, inner;
  if (!dbus_message_iter_init(reply.message(), &iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_VARIANT) {
    return false;
  }
  dbus_message_iter_recurse(&iter, &inner);
  if (dbus_message_iter_get_arg_type(&inner) != DBUS_TYPE_BOOLEAN) return false;
  dbus_bool_t enabled = FALSE;
  dbus_message_iter_get_basic(&inner, &enabled);
  return enabled;
}

void AtspiAccessibility::enableAccessibility() {
  if (dbus::Bus* s = session()) s->call(propertySetBool(kStatusObject, kStatusInterface, "IsEnabled", true), kStatusTimeoutMs);
}

bool AtspiAccessibility::isProcessTrusted(bool prompt) {
  // Enabling comes before the check so that this same call can already see the new setting. Its
  // reply is ignored, because the property is read back below.
  if (prompt) enableAccessibility();
  // All three must hold: input can be synthesized, the accessibility bus is reachable and the
  // desktop reports accessibility as on. The status call is made only if the first two pass.
  return windows_.canSynthesizeInput() && bus() && accessibilityEnabled();
}

}  // namespace tarnwick::atspi
