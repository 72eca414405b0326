/*
 * Takes a snapshot of the frontmost application's front window as a flat list of controls, each
 * with a reference for later use. axTree clamps the limits, settles permission, application and
 * window in that order, and hands the window to TreeWalk. The walk keeps its own stack instead of
 * recursing: run pops an entry, and examine may report it and pushes its children. The limits
 * share one truncated flag, which travels with the partial list.
 */
#include "companion/ax/tree.h"

#include <algorithm>
#include <deque>
#include <vector>

#include "companion/ax/primitives.h"
#include "companion/ax/reference.h"
#include "companion/core/params.h"

namespace tarnwick {
namespace {

constexpr size_t kMaxLevel = 48;
constexpr size_t kMaxChildren = 2000;
constexpr size_t kValueMax = 80;

// The request's limits after clamping.
struct TreeLimits {
  size_t maxElements;
  size_t maxDepth;
  size_t maxVisited;
  int64_t timeBudgetNanos;
};

int64_t clamped(const Params& params, const char* key, int64_t fallback, int64_t low, int64_t high) {
  return std::clamp(params.integer(key).value_or(fallback), low, high);
}

TreeLimits readLimits(const Json* raw) {
  Params params(raw);
  // The defaults of maxElements and maxDepth are also their maxima, so a request can only lower
  // them. Clamping happens before the casts, so no negative number reaches size_t.
  return {static_cast<size_t>(clamped(params, "maxElements", 400, 1, 400)),
          static_cast<size_t>(clamped(params, "maxDepth", 4, 0, 4)),
          static_cast<size_t>(clamped(params, "maxVisited", 6000, 100, 20000)),
          clamped(params, "timeBudgetMs", 2500, 200, 5000) * 1000000};
}

// One element waiting to be examined.
struct WalkEntry {
  Element element;
  std::vector<size_t> path;
  size_t level;
  size_t depth;  // qualifying ancestors below the window
};

bool contains(const std::vector<std::string>& list, const char* name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

bool hasUsableFrame(const std::optional<Rect>& frame) {
  // Written so that a NaN width or height fails too.
  return frame && frame->size.width >= 1 && frame->size.height >= 1;
}

// Walks one front window depth-first and collects the element objects.
class TreeWalk {
 public:
  TreeWalk(Platform& platform, const TreeLimits& limits, int32_t pid)
      : ax_(platform.ax), clock_(platform.clock), limits_(limits), pid_(pid) {}

  // False when the time budget ran out before anything was reported.
  bool run(const Element& window) {
    start_ = clock_.monotonicNanos();
    pushChildren(axChildren(ax_, window), {}, 0, 0);
    while (!stack_.empty()) {
      WalkEntry entry = std::move(stack_.back());
      stack_.pop_back();
      // Checked after the pop, so it takes an entry over the limit to set the flag: with
      // maxVisited 100, a walk of exactly 100 elements does not set it here.
      if (visited_ == limits_.maxVisited) {
        truncated_ = true;
        break;
      }
      ++visited_;
      if (clock_.monotonicNanos() - start_ > limits_.timeBudgetNanos) {
        if (elements_.empty()) return false;
        truncated_ = true;
        break;
      }
      examine(entry);
    }
    return true;
  }

  // Moves the list out, so it is meant for one call after run.
  Json elements() { return std::move(elements_); }
  bool truncated() const { return truncated_; }

 private:
  void examine(const WalkEntry& entry) {
    std::optional<std::string> role = axString(ax_, entry.element, "AXRole");
    // An element without a role, or with a skipped one, is left out with its whole subtree, and
    // the result is not marked truncated for it.
    if (!role || role->empty() || axSkipRoles().count(*role)) return;
    std::optional<std::string> subrole = axString(ax_, entry.element, "AXSubrole");
    std::vector<std::string> actions = axActions(ax_, entry.element);
    bool press = contains(actions, "AXPress");
    size_t childDepth = entry.depth;
    if (press || axInteractiveRoles().count(*role)) {
      std::optional<Rect> frame = axFrame(ax_, entry.element);
      if (hasUsableFrame(frame)) {
        // Raised before the limits are tested: a control too deep to list still counts as an
        // ancestor for what lies below it. One without a usable frame does not count.
        childDepth = entry.depth + 1;
        if (entry.depth > limits_.maxDepth || elements_.size() >= limits_.maxElements) {
          truncated_ = true;
        } else {
          elements_.push_back(elementObject(entry, *role, subrole, press, *frame));
        }
      }
    }
    // An element at level 48 can still be reported but is not entered. Its children are not asked
    // for, so the flag is set even if there are none.
    if (entry.level >= kMaxLevel) {
      truncated_ = true;
      return;
    }
    ElementList children = axChildren(ax_, entry.element);
    if (children.size() > kMaxChildren) {
      children.resize(kMaxChildren);
      truncated_ = true;
    }
    pushChildren(std::move(children), entry.path, entry.level, childDepth);
  }

  Json elementObject(const WalkEntry& entry, const std::string& role, const std::optional<std::string>& subrole,
                     bool press, const Rect& frame) {
    const Element& e = entry.element;
    std::optional<std::string> title = axClip(axString(ax_, e, "AXTitle"), kBriefTextMax);
    std::optional<std::string> label = axClip(axString(ax_, e, "AXDescription"), kBriefTextMax);
    bool secure = axIsSecure(role, subrole);
    // The signature is made from the clipped title and label, so a later comparison must clip the
    // same way. Whether the value can be set is asked only for the roles in axSettableRoles.
    Json object = {
        {"ref", axReference(pid_, axSignature(role, title, label), entry.path)},
        {"role", role},
        {"depth", entry.depth},
        {"press", press},
        {"frame", {{"x", frame.origin.x}, {"y", frame.origin.y}, {"w", frame.size.width}, {"h", frame.size.height}}},
        {"settable", axSettableRoles().count(role) > 0 && axSettable(ax_, e, "AXValue")},
        {"enabled", enabled(e)},
    };
    if (subrole && subrole->starts_with("AX")) object["subrole"] = *subrole;
    if (title) object["title"] = *title;
    if (label) object["label"] = *label;
    if (secure) object["redacted"] = true;
    // The role alone is not enough: an "AXTextField" whose subrole is "AXSecureTextField" has a
    // value role, yet its "AXValue" must not be read.
    if (!secure && axValueRoles().count(role)) {
      if (auto value = axClip(axString(ax_, e, "AXValue"), kValueMax)) object["value"] = *value;
    }
    return object;
  }

  bool enabled(const Element& element) {
    std::optional<AxValue> value = axCopy(ax_, element, "AXEnabled");
    const bool* flag = value ? std::get_if<bool>(&*value) : nullptr;
    // An element that does not say, or answers with another type, counts as enabled.
    return flag ? *flag : true;
  }

  // Pushes so that the first child is on top. Entries that can never be
  // popped within maxVisited are dropped from the bottom: the walk turns out
  // the same, and the stack stays bounded however wide the tree is.
  void pushChildren(ElementList children, const std::vector<size_t>& path, size_t level, size_t depth) {
    // Children a, b, c go on as c, b, a, so a is popped first and its own children come before b.
    for (size_t i = children.size(); i-- > 0;) {
      std::vector<size_t> childPath = path;
      childPath.push_back(i);
      stack_.push_back({std::move(children[i]), std::move(childPath), level + 1, depth});
    }
    // The extra entry is the one whose pop lets run notice the limit and set truncated. At the
    // start, with maxVisited 100, this keeps 101 entries.
    size_t reachable = limits_.maxVisited - visited_ + 1;
    while (stack_.size() > reachable) stack_.pop_front();
  }

  Accessibility& ax_;
  Clock& clock_;
  const TreeLimits limits_;
  const int32_t pid_;
  int64_t start_ = 0;
  std::deque<WalkEntry> stack_;
  size_t visited_ = 0;
  Json elements_ = Json::array();
  bool truncated_ = false;
};

Json applicationObject(const RunningApplication& app) {
  Json object = {{"pid", app.processIdentifier}, {"name", app.localizedName.value_or("")}};
  if (app.bundleIdentifier) object["bundleId"] = *app.bundleIdentifier;
  return object;
}

}  // namespace

Json unavailable(const std::string& reason, const std::optional<Json>& app) {
  // Carries an empty list and the flag as a success does, so a reader finds both keys either way.
  Json object = {{"status", "unavailable"}, {"reason", reason}, {"elements", Json::array()}, {"truncated", false}};
  if (app) object["app"] = *app;
  return object;
}

Json axTree(Platform& platform, const Json* params) {
  TreeLimits limits = readLimits(params);
  if (!platform.ax.isProcessTrusted(false)) return unavailable("permission_denied", std::nullopt);
  platform.clock.runLoop(0.05);
  std::optional<RunningApplication> front = platform.workspace.frontmostApplication();
  if (!front) return unavailable("no_frontmost_app", std::nullopt);
  Json app = applicationObject(*front);
  int32_t pid = front->processIdentifier;
  // The parent process counts as self as well as this one.
  if (pid == platform.process.parentPid() || pid == platform.process.pid()) return unavailable("self_app", app);
  Element application = platform.ax.createApplication(pid);
  platform.ax.setMessagingTimeout(application, 0.4f);
  Element window = axFrontWindow(platform.ax, application);
  if (!window) return unavailable("no_window", app);

  TreeWalk walk(platform, limits, pid);
  if (!walk.run(window)) return unavailable("timeout", app);
  Json result = {{"status", "ok"}, {"app", app}, {"elements", walk.elements()}, {"truncated", walk.truncated()}};
  if (auto title = axClip(axString(platform.ax, window, "AXTitle"), kBriefTextMax)) result["windowTitle"] = *title;
  return result;
}

}  // namespace tarnwick
