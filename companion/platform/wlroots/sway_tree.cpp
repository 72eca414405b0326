/*
 * Turns sway's answer to GET_TREE into a flat list of views, front first, and keeps that list
 * between looks. The recursive walk in collect builds each view with viewFrom, and viewsOf then
 * sorts the result by rank. Small readers stand between the code and the JSON: a missing or
 * wrongly typed field gives a default, so one odd node does not spoil the rest.
 * SwaySnapshot::views decides whether the kept list still stands or sway must be asked again.
 */
#include "companion/platform/wlroots/sway_tree.h"

#include <algorithm>
#include <limits>

namespace tarnwick::wlroots {
namespace {

constexpr const char* kScratchpadWorkspace = "__i3_scratch";

const Json* member(const Json& node, const char* key) {
  auto it = node.find(key);
  return it == node.end() ? nullptr : &*it;
}

double number(const Json& node, const char* key) {
  const Json* v = member(node, key);
  return v && v->is_number() ? v->get<double>() : 0;
}

bool flag(const Json& node, const char* key) {
  const Json* v = member(node, key);
  return v && v->is_boolean() && v->get<bool>();
}

std::string text(const Json& node, const char* key) {
  const Json* v = member(node, key);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

Rect rectOf(const Json& node, const char* key) {
  const Json* r = member(node, key);
  if (!r || !r->is_object()) return {};
  return {{number(*r, "x"), number(*r, "y")}, {number(*r, "width"), number(*r, "height")}};
}

std::optional<int64_t> integer(const Json& node, const char* key) {
  const Json* v = member(node, key);
  if (!v || !v->is_number_integer()) return std::nullopt;
  return v->get<int64_t>();
}

// The id as 32 bits. One that is negative or too large gives nothing instead of wrapping round to
// another view's id.
std::optional<uint32_t> conId(const Json& node) {
  std::optional<int64_t> id = integer(node, "id");
  if (!id || *id < 0 || *id > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  return static_cast<uint32_t>(*id);
}

// A view has a client behind it; containers, workspaces and outputs do not.
bool isView(const Json& node) {
  return member(node, "pid") || (member(node, "app_id") && !member(node, "app_id")->is_null()) ||
         member(node, "window_properties");
}

// Takes the id already checked by conId; every other field may be missing.
SwayView viewFrom(const Json& node, uint32_t id, bool scratchpad) {
  SwayView view;
  view.id = id;
  // A pid outside 1 to 2147483647 counts as unknown, so 99999999999 leaves view.pid empty.
  if (std::optional<int64_t> pid = integer(node, "pid"); pid && *pid > 0 && *pid <= std::numeric_limits<int32_t>::max()) {
    view.pid = static_cast<int32_t>(*pid);
  }
  view.appId = text(node, "app_id");
  if (const Json* x11 = member(node, "window_properties"); x11 && x11->is_object()) {
    if (view.appId.empty()) view.appId = text(*x11, "class");
    view.instance = text(*x11, "instance");
  }
  if (const Json* name = member(node, "name"); name && name->is_string()) view.title = name->get<std::string>();
  // `rect` leaves out the title bar sway draws above the view.
  Rect rect = rectOf(node, "rect");
  double titleBar = rectOf(node, "deco_rect").size.height;
  // A rect at y 480 and 122 high under a 25 high title bar gives a frame at y 455 and 147 high.
  view.frame = {{rect.origin.x, rect.origin.y - titleBar}, {rect.size.width, rect.size.height + titleBar}};
  Rect surface = rectOf(node, "window_rect");
  // window_rect is relative to rect: an x of 2 inside a rect at 871 puts the content at 873.
  view.content = {{rect.origin.x + surface.origin.x, rect.origin.y + surface.origin.y}, surface.size};
  view.clientDecorated = text(node, "border") == "csd";
  view.focused = flag(node, "focused");
  view.scratchpad = scratchpad;
  view.visible = flag(node, "visible") && !scratchpad;
  view.fullscreen = number(node, "fullscreen_mode") != 0;
  return view;
}

// Collects the views under a node: floating ones top to bottom (sway keeps
// them bottom to top and raises a view by moving it last), then tiled ones.
void collect(const Json& node, bool scratchpad, std::vector<SwayView>& out, int depth = 0) {
  if (depth > kMaxJsonDepth) return;
  // The flag is passed down by value, so it marks everything below this workspace and none of its
  // siblings.
  if (text(node, "type") == "workspace" && text(node, "name") == kScratchpadWorkspace) scratchpad = true;
  std::optional<uint32_t> id = conId(node);
  // A node without a usable id is not listed, but its children are still walked.
  if (isView(node) && id) out.push_back(viewFrom(node, *id, scratchpad));
  if (const Json* floating = member(node, "floating_nodes"); floating && floating->is_array()) {
    for (auto it = floating->rbegin(); it != floating->rend(); ++it) {
      if (it->is_object()) collect(*it, scratchpad, out, depth + 1);
    }
  }
  if (const Json* tiled = member(node, "nodes"); tiled && tiled->is_array()) {
    for (const Json& child : *tiled) {
      if (child.is_object()) collect(child, scratchpad, out, depth + 1);
    }
  }
}

// Where a view stands in the front-first order.
int rank(const SwayView& view) {
  if (view.focused) return 0;
  if (view.visible && view.fullscreen) return 1;
  if (view.visible) return 2;
  return 3;
}

}  // namespace

SwayViews viewsOf(const Json& tree) {
  SwayViews views;
  if (!tree.is_object()) return views;
  views.answered = true;
  collect(tree, false, views.frontFirst);
  // The sort must be stable: equal ranks keep collect's order, which is what puts floating views
  // before tiled ones.
  std::stable_sort(views.frontFirst.begin(), views.frontFirst.end(),
                   [](const SwayView& a, const SwayView& b) { return rank(a) < rank(b); });
  return views;
}

// The reference lasts until forget or a later call that reads again, so callers must not hold it
// across either.
const SwayViews& SwaySnapshot::views() {
  // A check costs a system call, and a handler may look once per window.
  auto now = std::chrono::steady_clock::now();
  // After forget there is nothing kept, so this shortcut cannot return the old list.
  if (views_ && now - checkedAt_ <= kOneLook) return *views_;
  checkedAt_ = now;
  SwayChange change = changes_ ? changes_->sincePreviousLook() : SwayChange::Unknown;
  if (change == SwayChange::Changed) views_.reset();
  auto trusted = change == SwayChange::Quiet ? kTrustedAge : kUnwatchedAge;
  // A read 200 ms old stands if the subscription is quiet, but is replaced if its state is
  // unknown, where the limit is 15 ms.
  if (!views_ || std::chrono::steady_clock::now() - readAt_ > trusted) {
    std::optional<Json> tree = ipc_.ask(SwayMessage::GetTree);
    // A failed read is kept like any other, with answered false, so sway is not asked again on
    // each look.
    views_ = tree ? viewsOf(*tree) : SwayViews{};
    readAt_ = std::chrono::steady_clock::now();
    // Failed reads count too, so lists derived from the earlier tree are dropped.
    ++generation_;
  }
  return *views_;
}

}  // namespace tarnwick::wlroots
