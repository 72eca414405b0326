// The accessibility services of the simulated desktop.

#include <algorithm>
#include <cctype>

#include "companion/platform/sim/sim_desktop.h"

namespace tarnwick::sim {

// A handle to one node of the simulated trees.
class SimElement : public ElementObject {
 public:
  // A negative node is allowed: it makes a handle that exists but fails with
  // kAXErrorInvalidUIElement once it is used.
  explicit SimElement(int node) : node(node) {}
  // Handles are made afresh on each lookup, so sameness rests on the node number and not on the
  // object's address.
  bool denotesSameAs(const ElementObject& other) const override {
    const auto* o = dynamic_cast<const SimElement*>(&other);
    return o && o->node == node;
  }
  const int node;
};

namespace {

// Calls on an element whose timeout was never set wait this long.
constexpr double kDefaultTimeoutSeconds = 6.0;

// Maps a scene value to its accessibility type by its JSON shape: {"point": [3, 4]} becomes
// Point{3, 4}. Whatever fits no case, such as an array, becomes an AxOther holding the JSON type's
// name.
AxValue scalarValue(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return AxNumber{v.get<double>()};
  if (v.is_object() && v.contains("point")) return Point{v["point"][0].get<double>(), v["point"][1].get<double>()};
  if (v.is_object() && v.contains("size")) return Size{v["size"][0].get<double>(), v["size"][1].get<double>()};
  if (v.is_object() && v.contains("other")) return AxOther{v["other"].get<std::string>()};
  return AxOther{v.type_name()};
}

bool contains(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

std::string upperAscii(std::string text) {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which
  // bytes above 127 can be as plain char.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

Element SimDesktop::handle(int node, float timeout) {
  auto element = std::make_shared<SimElement>(node);
  element->messagingTimeout = timeout;
  return element;
}

// The gate that calls on an element pass before touching its node. It rejects null, foreign and
// negative handles and removed nodes, then charges the node's delay to virtual time. Callers test
// the result as a condition, which relies on success being zero.
AxError SimDesktop::enter(const Element& element, int& node) {
  const auto* sim = dynamic_cast<const SimElement*>(element.get());
  if (!sim || sim->node < 0) return kAXErrorInvalidUIElement;
  node = sim->node;
  const SimNode& n = tree_.node(node);
  if (!n.valid) return kAXErrorInvalidUIElement;
  if (n.delayMs > 0) {
    // A timeout of 0, as on fresh application handles, means the default.
    double timeout = element->messagingTimeout > 0 ? element->messagingTimeout : kDefaultTimeoutSeconds;
    // A call that is too slow costs only the timeout: with a delay of 8000 ms and a timeout of 6 s
    // the clock moves 6 s and the call fails. A delay exactly equal to the timeout still succeeds.
    if (n.delayMs / 1000.0 > timeout) {
      advance(static_cast<int64_t>(timeout * 1e9));
      return kAXErrorCannotComplete;
    }
    advance(static_cast<int64_t>(n.delayMs * 1e6));
  }
  return kAXErrorSuccess;
}

// Handles made here take over the timeout of the element that was read, so a walk down the tree
// keeps the limit set at its start.
AxValue SimDesktop::toAxValue(const SimAttribute& a, float timeout) {
  switch (a.kind) {
    case SimAttribute::Kind::Node:
      return handle(a.node, timeout);
    case SimAttribute::Kind::Nodes: {
      ElementList list;
      list.reserve(a.nodes.size());
      for (int n : a.nodes) list.push_back(handle(n, timeout));
      return list;
    }
    case SimAttribute::Kind::Value:
      break;
  }
  return scalarValue(a.value);
}

bool SimDesktop::isProcessTrusted(bool prompt) {
  count("isProcessTrusted");
  if (prompt) {
    record({{"type", "prompt"}, {"kind", "accessibility"}});
    // The grant takes effect before the return, so the prompting call itself already reports
    // trust.
    if (promptGrants_) trusted_ = true;
  }
  return trusted_;
}

Element SimDesktop::createApplication(int32_t pid) {
  count("createApplication");
  SimApplication* app = application(pid);
  // An unknown pid still yields a handle, not null; the failure shows at the first call that
  // enters it.
  return handle(app ? app->element : -1, 0);
}

Element SimDesktop::createSystemWide() {
  count("createSystemWide");
  return handle(systemWide_, 0);
}

void SimDesktop::setMessagingTimeout(const Element& element, float seconds) {
  count("setMessagingTimeout");
  // The timeout belongs to this handle and not to the node, so other handles to the same node keep
  // theirs. Setting it costs no virtual time.
  if (element) element->messagingTimeout = seconds;
}

// A scripted error for the attribute wins even when a value exists. After that, a missing
// attribute is unsupported, while one that is present but null or points to no node has no value.
// An empty node list is a success with an empty list.
AxResult<AxValue> SimDesktop::copyAttributeValue(const Element& element, const std::string& attribute) {
  count("copyAttributeValue");
  int node = -1;
  if (AxError e = enter(element, node)) return {e, std::nullopt};
  const SimNode& n = tree_.node(node);
  if (auto it = n.errors.find(attribute); it != n.errors.end()) return {it->second, std::nullopt};
  auto it = n.attributes.find(attribute);
  if (it == n.attributes.end()) return {kAXErrorAttributeUnsupported, std::nullopt};
  const SimAttribute& a = it->second;
  bool empty = (a.kind == SimAttribute::Kind::Value && a.value.is_null()) ||
               (a.kind == SimAttribute::Kind::Node && a.node < 0);
  if (empty) return {kAXErrorNoValue, std::nullopt};
  return {kAXErrorSuccess, toAxValue(a, element->messagingTimeout)};
}

// Logs the attempt first and only then decides whether to refuse it, so refused writes appear in
// the log too. Scripted errors for writes are stored under "set:" plus the attribute, apart from
// those for reads.
AxError SimDesktop::setAttributeValue(const Element& element, const std::string& attribute, const AxValue& value) {
  count("setAttributeValue");
  int node = -1;
  if (AxError e = enter(element, node)) return e;
  SimNode& n = tree_.node(node);
  Json written;
  if (const auto* s = std::get_if<std::string>(&value)) written = *s;
  else if (const auto* b = std::get_if<bool>(&value)) written = *b;
  else if (const auto* d = std::get_if<AxNumber>(&value)) written = d->value;
  else if (const auto* p = std::get_if<Point>(&value)) written = {{"point", {p->x, p->y}}};
  else if (const auto* z = std::get_if<Size>(&value)) written = {{"size", {z->width, z->height}}};
  else written = {{"other", "unsupported"}};
  record({{"type", "set"}, {"element", n.id}, {"attribute", attribute}, {"value", written}});
  if (auto it = n.errors.find("set:" + attribute); it != n.errors.end()) return it->second;
  if (!contains(n.settable, attribute)) return kAXErrorAttributeUnsupported;
  // Runs after the logging, so writing "abc" to such a node logs "abc" but stores "ABC".
  if (n.writeMode == "upper" && written.is_string()) written = upperAscii(written.get<std::string>());
  // In "ignore" mode the write reports success and leaves the attribute as it was, so a caller
  // learns the truth only by reading back.
  if (n.writeMode != "ignore") {
    SimAttribute a;
    a.value = written;
    n.attributes[attribute] = std::move(a);
  }
  // The application keeps its own record of the focused element, which has to follow the write for
  // later reads of AXFocusedUIElement to find this node.
  if (attribute == "AXFocused" && written == true) {
    if (SimApplication* app = application(n.pid)) {
      SimAttribute focus;
      focus.kind = SimAttribute::Kind::Node;
      focus.node = node;
      tree_.node(app->element).attributes["AXFocusedUIElement"] = focus;
    }
  }
  // Comes after the store, so a scripted reaction can overwrite the value just written.
  react({{"write", attribute}, {"element", n.id}});
  return kAXErrorSuccess;
}

AxResult<bool> SimDesktop::isAttributeSettable(const Element& element, const std::string& attribute) {
  count("isAttributeSettable");
  int node = -1;
  if (AxError e = enter(element, node)) return {e, std::nullopt};
  const SimNode& n = tree_.node(node);
  if (auto it = n.errors.find("settable:" + attribute); it != n.errors.end()) return {it->second, std::nullopt};
  return {kAXErrorSuccess, contains(n.settable, attribute)};
}

// An accepted action changes nothing by itself; its effects come from the scene's reactions to it.
// The attempt is logged even when it is then refused.
AxError SimDesktop::performAction(const Element& element, const std::string& action) {
  count("performAction");
  int node = -1;
  if (AxError e = enter(element, node)) return e;
  const SimNode& n = tree_.node(node);
  std::string id = n.id;
  record({{"type", "action"}, {"element", id}, {"action", action}});
  if (auto it = n.errors.find("action:" + action); it != n.errors.end()) return it->second;
  if (!contains(n.actions, action)) return kAXErrorActionUnsupported;
  react({{"action", action}, {"element", id}});
  return kAXErrorSuccess;
}

AxResult<std::vector<std::string>> SimDesktop::copyActionNames(const Element& element) {
  count("copyActionNames");
  int node = -1;
  if (AxError e = enter(element, node)) return {e, std::nullopt};
  const SimNode& n = tree_.node(node);
  if (n.actionsError) return {*n.actionsError, std::nullopt};
  return {kAXErrorSuccess, n.actions};
}

// Targets are tried in scene order and the first match wins, so overlapping ones must be listed
// front first. A target whose element cannot be found is passed over for the next.
AxResult<Element> SimDesktop::copyElementAtPosition(const Element& systemWide, float x, float y) {
  count("copyElementAtPosition");
  int node = -1;
  if (AxError e = enter(systemWide, node)) return {e, std::nullopt};
  for (const Json& target : hitTargets_) {
    std::vector<double> r = target.value("rect", std::vector<double>{0, 0, 0, 0});
    // The right and bottom edges are outside: the rect 10, 20, 30, 40 takes x from 10 up to but
    // not including 40. A target without a rect has zero size and matches no point.
    if (x >= r[0] && y >= r[1] && x < r[0] + r[2] && y < r[1] + r[3]) {
      int hit = tree_.find(target.value("element", std::string()));
      if (hit >= 0) return {kAXErrorSuccess, handle(hit, systemWide->messagingTimeout)};
    }
  }
  return {kAXErrorNoValue, std::nullopt};
}

AxResult<int32_t> SimDesktop::getPid(const Element& element) {
  count("getPid");
  int node = -1;
  if (AxError e = enter(element, node)) return {e, std::nullopt};
  return {kAXErrorSuccess, tree_.node(node).pid};
}

}  // namespace tarnwick::sim
