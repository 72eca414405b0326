#include "companion/platform/x11/top_levels.h"

#include <xcb/res.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "common/unicode.h"
#include "companion/platform/x11/window_memory.h"

namespace tarnwick::x11 {
namespace {

// The desktop number by which a window says it is on all of them.
constexpr uint32_t kAllDesktops = 0xFFFFFFFF;
// The first value of WM_STATE for a minimised window.
constexpr uint32_t kIconicState = 3;
constexpr uint32_t kLongProperty = 1024;  // 32-bit items or bytes read of one property

// Requests sent about the root window.
struct RootCookies {
  xcb_query_tree_cookie_t tree;
  xcb_get_property_cookie_t clientList, stacking, active, currentDesktop, wmCheck;
  xcb_get_input_focus_cookie_t focus;
};

// Requests sent about one window; the replies are read after all were sent.
struct WindowCookies {
  xcb_window_t id;
  xcb_get_window_attributes_cookie_t attributes;
  xcb_get_geometry_cookie_t geometry;
  xcb_translate_coordinates_cookie_t origin;
  xcb_get_property_cookie_t pid, wmClass, netName, name, type, extents, desktop, state, wmState, appId, transient;
};

// Only sends; the 0 after the connection leaves the property in place instead of deleting it. If
// the property has another type than asked for, the reply carries the real type but no value.
xcb_get_property_cookie_t askProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t atom, xcb_atom_t type) {
  return xcb_get_property(c, 0, w, atom, type, 0, kLongProperty);
}

// Null when the request failed, as it does for a window destroyed in the meantime.
Reply<xcb_get_property_reply_t> property(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
  return ownReply(xcb_get_property_reply(c, cookie, nullptr));
}

std::vector<uint32_t> values32(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
  auto reply = property(c, cookie);
  return propertyValues32(reply.get());
}

// Sends the requests and waits for nothing, so the requests about many windows can share a round
// trip. readFacts must later collect each cookie made here.
WindowCookies askAbout(Connection& conn, xcb_window_t w, WindowMemory* memory = nullptr) {
  xcb_connection_t* c = conn.xcb();
  const Atoms& a = conn.atoms();
  // Listening starts before the reads: a change after them is an event.
  if (memory) memory->watch(w);
  WindowCookies k{};
  k.id = w;
  k.attributes = xcb_get_window_attributes(c, w);
  k.geometry = xcb_get_geometry(c, w);
  // The geometry's position is relative to the parent, which may be a window manager's frame; this
  // asks where the window's own corner lies on the root.
  k.origin = xcb_translate_coordinates(c, w, conn.root(), 0, 0);
  k.pid = askProperty(c, w, a.netWmPid, XCB_ATOM_CARDINAL);
  k.wmClass = askProperty(c, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
  k.netName = askProperty(c, w, a.netWmName, a.utf8String);
  // Asked for with any type, because older clients store this name in several encodings; readName
  // checks the type that came back.
  k.name = askProperty(c, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY);
  k.type = askProperty(c, w, a.netWmWindowType, XCB_ATOM_ATOM);
  k.extents = askProperty(c, w, a.netFrameExtents, XCB_ATOM_CARDINAL);
  k.desktop = askProperty(c, w, a.netWmDesktop, XCB_ATOM_CARDINAL);
  k.state = askProperty(c, w, a.netWmState, XCB_ATOM_ATOM);
  k.wmState = askProperty(c, w, a.wmState, a.wmState);
  k.appId = askProperty(c, w, a.gtkApplicationId, a.utf8String);
  k.transient = askProperty(c, w, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW);
  return k;
}

// `windowTypes` and `kWindowTypeNames` run in parallel, so an atom's index gives its name. A
// window that lists an unknown type and then the DIALOG atom counts as "DIALOG"; with no known
// type the result is empty.
std::string typeName(const Atoms& atoms, const std::vector<uint32_t>& types) {
  // The first type this desktop knows wins, as the window manager reads it.
  for (uint32_t type : types) {
    for (size_t i = 0; i < atoms.windowTypes.size(); ++i) {
      if (atoms.windowTypes[i] == type) return kWindowTypeNames[i];
    }
  }
  return {};
}

// STRING properties hold ISO 8859-1 text.
std::string latin1ToUtf8(const std::string& bytes) {
  std::u32string scalars(bytes.begin(), bytes.end());
  // Where char is signed, byte 0xE9 widens to 0xFFFFFFE9; the mask brings it back to U+00E9.
  for (char32_t& ch : scalars) ch &= 0xFF;
  return fromScalars(scalars);
}

// Text of a property as UTF-8, whatever its declared type; ill-formed
// UTF-8 from a careless client is repaired rather than passed on.
std::string propertyText(const xcb_get_property_reply_t* reply) {
  std::string bytes = propertyBytes(reply);
  if (reply && reply->type == XCB_ATOM_STRING) return latin1ToUtf8(bytes);
  return decodeUtf8Lossy(bytes);
}

using Facts = WindowFacts;

// The property holds two NUL-terminated strings: "xterm\0XTerm\0" gives the instance "xterm" and
// the class "XTerm". Without a NUL the whole text is the instance name and the class stays empty.
void readClass(Connection& conn, const WindowCookies& k, TopLevel& w) {
  std::string bytes = propertyText(property(conn.xcb(), k.wmClass).get());
  size_t split = bytes.find('\0');
  w.instanceName = bytes.substr(0, split);
  if (split != std::string::npos) {
    std::string rest = bytes.substr(split + 1);
    w.className = rest.substr(0, rest.find('\0'));
  }
}

// Both replies are collected before the choice, even if the first is enough. The UTF-8 name wins,
// and `hasTitle` tells an empty title from a missing one.
void readName(Connection& conn, const WindowCookies& k, TopLevel& w) {
  xcb_connection_t* c = conn.xcb();
  auto netName = property(c, k.netName);
  auto name = property(c, k.name);
  if (netName && netName->type == conn.atoms().utf8String) {
    w.title = propertyText(netName.get());
    w.hasTitle = true;
  } else if (name && name->type != XCB_ATOM_NONE) {
    w.title = propertyText(name.get());
    w.hasTitle = true;
  }
}

// Grows the client area by the frame's extents. A client at (105, 130) of 800 by 600, with extents
// 5, 5, 30 and 5, becomes a window at (100, 100) of 810 by 635.
void readFrame(xcb_connection_t* c, const WindowCookies& k, const xcb_get_geometry_reply_t& geometry, TopLevel& w) {
  auto origin = ownReply(xcb_translate_coordinates_reply(c, k.origin, nullptr));
  std::vector<uint32_t> extents = values32(c, k.extents);
  double left = 0, right = 0, top = 0, bottom = 0;
  // The order is left, right, top, bottom; a list of any other length counts as no frame.
  if (extents.size() == 4) {
    left = extents[0];
    right = extents[1];
    top = extents[2];
    bottom = extents[3];
  }
  // Falls back to the position relative to the parent when the translation failed.
  double x = origin ? origin->dst_x : geometry.x;
  double y = origin ? origin->dst_y : geometry.y;
  w.x = x - left;
  w.y = y - top;
  w.width = geometry.width + left + right;
  w.height = geometry.height + top + bottom;
  w.left = left;
  w.right = right;
  w.top = top;
  w.bottom = bottom;
}

void readStates(Connection& conn, const WindowCookies& k, uint32_t currentDesktop, Facts& f) {
  xcb_connection_t* c = conn.xcb();
  const Atoms& a = conn.atoms();
  TopLevel& w = f.window;
  std::vector<uint32_t> states = values32(c, k.state);
  bool hidden = std::find(states.begin(), states.end(), a.netWmStateHidden) != states.end();
  bool skipTaskbar = std::find(states.begin(), states.end(), a.netWmStateSkipTaskbar) != states.end();
  std::vector<uint32_t> wmState = values32(c, k.wmState);
  w.iconified = hidden || (!wmState.empty() && wmState[0] == kIconicState);
  std::vector<uint32_t> desktop = values32(c, k.desktop);
  bool onDesktop = desktop.empty() || desktop[0] == kAllDesktops || desktop[0] == currentDesktop;
  w.onScreen = f.viewable && onDesktop && !w.iconified;

  std::string type = typeName(a, values32(c, k.type));
  bool transient = !values32(c, k.transient).empty();
  w.layer = linux::layerFor(type, w.overrideRedirect);
  w.desktopElement = type == "DESKTOP";
  bool standsForApp = type == "NORMAL" || (type.empty() && !w.overrideRedirect) || (type == "DIALOG" && !transient);
  w.regular = standsForApp && !skipTaskbar && !w.overrideRedirect;
}

Facts readFacts(Connection& conn, const WindowCookies& k, uint32_t currentDesktop) {
  xcb_connection_t* c = conn.xcb();
  Facts f;
  TopLevel& w = f.window;
  w.id = k.id;
  auto attributes = ownReply(xcb_get_window_attributes_reply(c, k.attributes, nullptr));
  auto geometry = ownReply(xcb_get_geometry_reply(c, k.geometry, nullptr));
  // Every reply is collected, also for a window that has gone, so that no
  // reply stays queued.
  readClass(conn, k, w);
  readName(conn, k, w);
  std::vector<uint32_t> pid = values32(c, k.pid);
  // A missing, zero or too large value leaves the pid unset, and `keep` then looks it up by
  // client.
  if (!pid.empty() && pid[0] > 0 && pid[0] <= INT32_MAX) w.pid = static_cast<int32_t>(pid[0]);
  w.gtkApplicationId = propertyText(property(c, k.appId).get());
  f.exists = attributes && geometry;
  if (attributes) {
    f.inputOnly = attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY;
    f.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    w.overrideRedirect = attributes->override_redirect;
  }
  if (geometry) {
    readFrame(c, k, *geometry, w);
  } else {
    // Otherwise readFrame collects these two replies.
    ownReply(xcb_translate_coordinates_reply(c, k.origin, nullptr));
    values32(c, k.extents);
  }
  readStates(conn, k, currentDesktop, f);
  return f;
}

// Process ids of every client, by the base of its resource ids.
std::unordered_map<uint32_t, int32_t> clientPids(Connection& conn, xcb_res_query_client_ids_cookie_t cookie) {
  std::unordered_map<uint32_t, int32_t> pids;
  auto reply = ownReply(xcb_res_query_client_ids_reply(conn.xcb(), cookie, nullptr));
  if (!reply) return pids;
  // The mask covers the bits a client chooses itself, so its complement leaves the client's base.
  // With mask 0x1FFFFF, window 0x03A00007 belongs to base 0x03A00000.
  uint32_t mask = ~xcb_get_setup(conn.xcb())->resource_id_mask;
  for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem; xcb_res_client_id_value_next(&it)) {
    // The length is in bytes, and a process id needs four.
    if (it.data->length < 4) continue;
    uint32_t pid = *xcb_res_client_id_value_value(it.data);
    if (pid > 0 && pid <= INT32_MAX) pids[it.data->spec.client & mask] = static_cast<int32_t>(pid);
  }
  return pids;
}

bool intersectsScreen(const Connection& conn, const TopLevel& w) {
  // The comparisons are strict: a window at x = -200 with width 200 only touches the edge and is
  // outside.
  return w.x + w.width > 0 && w.y + w.height > 0 && w.x < conn.width() && w.y < conn.height();
}

// The top level that holds a window: the child of the root above it.
xcb_window_t topLevelOf(Connection& conn, xcb_window_t w) {
  // Each step up costs a round trip, and the depth limit ends the climb in any case. Starting at
  // the root or at no window gives none.
  for (int depth = 0; depth < 32 && w != XCB_WINDOW_NONE && w != conn.root(); ++depth) {
    auto tree = ownReply(xcb_query_tree_reply(conn.xcb(), xcb_query_tree(conn.xcb(), w), nullptr));
    // The focus can also be the special value 1, which is no window; the query then fails and ends
    // up here.
    if (!tree) return XCB_WINDOW_NONE;
    if (tree->parent == conn.root()) return w;
    w = tree->parent;
  }
  return XCB_WINDOW_NONE;
}

}  // namespace

// Returns a reference to the stored list, whose contents a later call may replace; a caller that
// needs the old list after that has to copy it.
const TopLevels& RequestSnapshot::topLevels() {
  constexpr std::chrono::milliseconds kLongest{15};
  auto now = std::chrono::steady_clock::now();
  if (!topLevels_ || now - readAt_ > kLongest) {
    TopLevels fresh = readTopLevels(connection_, memory_);
    // Taken after the read, so the time the read took does not count towards the list's age.
    readAt_ = std::chrono::steady_clock::now();
    // Compared before the move below empties `fresh`. A new read that finds the same windows
    // leaves the generation unchanged.
    if (!topLevels_ || fresh != *topLevels_) ++generation_;
    topLevels_ = std::move(fresh);
  }
  return *topLevels_;
}

namespace {

// The root window's lists, from the first batch.
struct RootFacts {
  std::vector<xcb_window_t> children;  // bottom to top
  std::vector<uint32_t> stacking, active, wmCheck;
  uint32_t currentDesktop = 0;
  xcb_window_t focus = XCB_WINDOW_NONE;
};

// One read of the top levels, batch by batch: the root's lists; then, at
// once, everything about the managed windows, the attributes of the root's
// other children (mostly the window manager's frames), the check window and
// every client's process id; then the root's children that show by
// themselves. What the memory holds is not asked again.
class TopLevelReader {
 public:
  TopLevelReader(Connection& conn, WindowMemory* memory) : conn_(conn), c_(conn.xcb()), memory_(memory) {}
  // Good for one call, since it moves the result out of the reader.
  TopLevels read();

 private:
  bool readRoot();
  void askWindow(xcb_window_t w);
  void readAskedWindows();
  void askChildren();
  void readChildren();
  void askShownChildren();
  void forgetOthers();
  void keep(xcb_window_t w);
  void assemble();

  Connection& conn_;
  xcb_connection_t* c_;
  WindowMemory* memory_;
  TopLevels result_;
  RootFacts root_;
  // Facts by window: read now (kept in `fresh_`) or remembered (kept by the
  // memory, which forgets nothing while the reader holds it).
  std::unordered_map<xcb_window_t, const Facts*> facts_;
  // A deque, because `facts_` points at its elements and appending to a deque does not move them.
  std::deque<Facts> fresh_;
  // Requests sent by askWindow whose replies readAskedWindows has yet to collect.
  std::vector<WindowCookies> cookies_;
  // Parallel to `root_.children`; empty for a child that was gone when asked about.
  std::vector<std::optional<ChildState>> childStates_;
  // A child's index with the request for its attributes, only for children the memory did not
  // know.
  std::vector<std::pair<size_t, xcb_get_window_attributes_cookie_t>> childCookies_;
  std::vector<bool> shownChild_;
  // Keyed by the base of a client's resource ids, not by window.
  std::unordered_map<uint32_t, int32_t> pids_;
};

TopLevels TopLevelReader::read() {
  if (!conn_.alive("reading the window list")) return {};
  std::unique_lock<std::mutex> held;
  if (memory_) {
    // Kept until the function returns, because `facts_` holds pointers into the memory.
    held = memory_->hold();
    // Comes before the root's lists are read, so that a change after the reading arrives as an
    // event.
    memory_->watchRoot();
  }
  if (!readRoot()) return std::move(result_);
  // Events sent before the root's replies came are in by now.
  if (memory_) memory_->absorbEvents();

  facts_.reserve(root_.stacking.size() + root_.children.size());
  for (xcb_window_t w : root_.stacking) askWindow(w);
  askChildren();
  xcb_get_window_attributes_cookie_t checkCookie{};
  // The property can outlive the window manager that set it, so the window it names is asked for
  // its attributes too.
  bool askedCheck = !root_.wmCheck.empty() && root_.wmCheck[0] != XCB_WINDOW_NONE;
  if (askedCheck) checkCookie = xcb_get_window_attributes(c_, root_.wmCheck[0]);
  // XCB_NONE as the client selects all clients.
  xcb_res_client_id_spec_t everyone{XCB_NONE, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
  bool askedPids = conn_.hasXRes();
  xcb_res_query_client_ids_cookie_t pidCookie{};
  if (askedPids) pidCookie = xcb_res_query_client_ids(c_, 1, &everyone);

  // Reading starts only now that the whole batch is sent; an earlier read would add a round trip.
  readAskedWindows();
  readChildren();
  if (askedCheck) result_.hasWindowManager = ownReply(xcb_get_window_attributes_reply(c_, checkCookie, nullptr)) != nullptr;
  if (askedPids) pids_ = clientPids(conn_, pidCookie);

  // Needs the children's states and `hasWindowManager`, both known only from the replies just
  // read, hence a second batch.
  askShownChildren();
  readAskedWindows();
  forgetOthers();
  // A connection lost on the way gives an empty list rather than a partial one.
  if (!conn_.alive("reading window properties")) return {};
  assemble();
  return std::move(result_);
}

bool TopLevelReader::readRoot() {
  const Atoms& a = conn_.atoms();
  xcb_window_t root = conn_.root();
  RootCookies r{};
  r.tree = xcb_query_tree(c_, root);
  r.clientList = askProperty(c_, root, a.netClientList, XCB_ATOM_WINDOW);
  r.stacking = askProperty(c_, root, a.netClientListStacking, XCB_ATOM_WINDOW);
  r.active = askProperty(c_, root, a.netActiveWindow, XCB_ATOM_WINDOW);
  r.currentDesktop = askProperty(c_, root, a.netCurrentDesktop, XCB_ATOM_CARDINAL);
  r.wmCheck = askProperty(c_, root, a.netSupportingWmCheck, XCB_ATOM_WINDOW);
  r.focus = xcb_get_input_focus(c_);

  auto tree = ownReply(xcb_query_tree_reply(c_, r.tree, nullptr));
  result_.mappingOrder = values32(c_, r.clientList);
  root_.stacking = values32(c_, r.stacking);
  root_.active = values32(c_, r.active);
  std::vector<uint32_t> desktop = values32(c_, r.currentDesktop);
  root_.wmCheck = values32(c_, r.wmCheck);
  auto focus = ownReply(xcb_get_input_focus_reply(c_, r.focus, nullptr));
  // Tested only after the other replies are collected, so none stays queued.
  if (!tree) {
    conn_.alive("xcb_query_tree of the root window");
    return false;
  }
  // A root without the property counts as being on desktop 0.
  root_.currentDesktop = desktop.empty() ? 0 : desktop[0];
  root_.focus = focus ? focus->focus : xcb_window_t{XCB_WINDOW_NONE};
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  root_.children.assign(children, children + xcb_query_tree_children_length(tree.get()));
  return true;
}

void TopLevelReader::askWindow(xcb_window_t w) {
  if (w == XCB_WINDOW_NONE || facts_.count(w)) return;
  // The desktop is part of the lookup because `onScreen` was worked out for a particular current
  // desktop.
  if (const Facts* known = memory_ ? memory_->recall(w, root_.currentDesktop) : nullptr) {
    facts_[w] = known;
    return;
  }
  // Marks the window as asked for, so one that is listed twice is requested once. The pointer is
  // filled in by readAskedWindows.
  facts_[w] = nullptr;
  cookies_.push_back(askAbout(conn_, w, memory_));
}

void TopLevelReader::readAskedWindows() {
  for (const WindowCookies& k : cookies_) {
    facts_[k.id] = &fresh_.emplace_back(readFacts(conn_, k, root_.currentDesktop));
    if (memory_) memory_->remember(k.id, root_.currentDesktop, fresh_.back());
  }
  // Emptied because the same list serves the second batch.
  cookies_.clear();
}

void TopLevelReader::askChildren() {
  const std::vector<xcb_window_t>& children = root_.children;
  childStates_.resize(children.size());
  for (size_t i = 0; i < children.size(); ++i) {
    const ChildState* known = memory_ ? memory_->recallChild(children[i]) : nullptr;
    if (known) childStates_[i] = *known;
    else childCookies_.emplace_back(i, xcb_get_window_attributes(c_, children[i]));
  }
}

void TopLevelReader::readChildren() {
  for (auto [i, cookie] : childCookies_) {
    auto attributes = ownReply(xcb_get_window_attributes_reply(c_, cookie, nullptr));
    // The child went away after the root was queried; its state stays empty and askShownChildren
    // skips it.
    if (!attributes) continue;
    childStates_[i] = ChildState{attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY,
                                 attributes->map_state == XCB_MAP_STATE_VIEWABLE,
                                 attributes->override_redirect != 0};
    if (memory_) memory_->rememberChild(root_.children[i], *childStates_[i]);
  }
  // Holding more children than the root has means that some are stale; otherwise the pruning is
  // skipped.
  if (memory_ && memory_->childCount() > root_.children.size()) memory_->keepOnlyChildren(root_.children);
}

void TopLevelReader::askShownChildren() {
  // Pop-ups over everything and, without a window manager, every mapped
  // top level.
  shownChild_.assign(root_.children.size(), false);
  for (size_t i = 0; i < root_.children.size(); ++i) {
    const std::optional<ChildState>& child = childStates_[i];
    if (!child || child->inputOnly || !child->viewable) continue;
    // With a window manager, such a child is usually a frame or a managed window, and the managed
    // windows come from the stacking list.
    if (!child->overrideRedirect && result_.hasWindowManager) continue;
    shownChild_[i] = true;
    askWindow(root_.children[i]);
  }
}

// Runs after both batches, since pop-ups asked about in the second would otherwise be dropped. The
// set passed on names each window in `facts_`, including those whose facts the memory owns.
void TopLevelReader::forgetOthers() {
  // Windows that are gone, or are no longer top levels.
  if (!memory_ || memory_->size() <= facts_.size()) return;
  std::unordered_set<xcb_window_t> current;
  for (const auto& [w, _] : facts_) current.insert(w);
  memory_->keepOnly(current);
}

void TopLevelReader::keep(xcb_window_t w) {
  auto it = facts_.find(w);
  // Passes over windows never asked about, those gone by the time of the reply, and input-only
  // ones, which show nothing.
  if (it == facts_.end() || !it->second || !it->second->exists || it->second->inputOnly) return;
  // A copy, so that a pid filled in below does not alter the remembered facts.
  TopLevel window = it->second->window;
  if (!window.pid) {
    uint32_t baseMask = ~xcb_get_setup(c_)->resource_id_mask;
    // The window's id without the client's own bits is the key that clientPids used.
    auto pid = pids_.find(w & baseMask);
    if (pid != pids_.end()) window.pid = pid->second;
  }
  result_.frontFirst.push_back(std::move(window));
}

void TopLevelReader::assemble() {
  // Backwards, because the children run from bottom to top and the result is front first; testing
  // before the decrement keeps the unsigned index from wrapping.
  for (size_t i = root_.children.size(); i-- > 0;) {
    if (!shownChild_[i]) continue;
    const Facts* f = facts_[root_.children[i]];
    // Pop-ups wholly outside the screen are left out; other windows are kept wherever they are.
    if (f && (!f->window.overrideRedirect || intersectsScreen(conn_, f->window))) keep(root_.children[i]);
  }
  if (result_.hasWindowManager) {
    // Managed windows follow the pop-ups, again from the top of the stack down.
    for (auto w = root_.stacking.rbegin(); w != root_.stacking.rend(); ++w) keep(*w);
    result_.active = root_.active.empty() ? xcb_window_t{XCB_WINDOW_NONE} : root_.active[0];
  } else {
    // Nobody maintains a client list here, so the children's bottom-to-top order takes its place.
    // The focus may lie on a nested window, hence the climb to its top level.
    result_.mappingOrder.assign(root_.children.begin(), root_.children.end());
    result_.active = topLevelOf(conn_, root_.focus);
  }
}

}  // namespace

// Without a memory, everything is asked of the server afresh.
TopLevels readTopLevels(Connection& conn, WindowMemory* memory) { return TopLevelReader(conn, memory).read(); }

}  // namespace tarnwick::x11
