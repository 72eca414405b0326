#include "companion/ax/find.h"

#include <deque>
#include <optional>
#include <string>

#include "companion/ax/primitives.h"
#include "companion/core/params.h"

namespace tarnwick {
namespace {

constexpr size_t kMaxExamined = 4000;
constexpr int64_t kDeadlineNanos = 1000000000;

Json findRefusal(const char* reason) { return {{"status", "unavailable"}, {"reason", reason}, {"found", false}}; }

// What to look for and where it may match.
struct FindQuery {
  std::string needle;  // in matching form
  bool textMode;
  std::optional<std::string> role;
};

Element startingElement(Accessibility& ax, const Element& application) {
  std::optional<AxValue> focused = axCopy(ax, application, "AXFocusedWindow");
  if (const Element* window = focused ? std::get_if<Element>(&*focused) : nullptr; window && *window) return *window;
  ElementList windows = dc16Children(ax, application, "AXWindows");
  return windows.empty() ? nullptr : windows.front();
}

// The texts an element can match on, in the order they are compared.
std::vector<std::string> candidates(Accessibility& ax, const Element& element, bool secure, bool textMode) {
  std::vector<std::string> texts;
  for (const char* attribute : {"AXTitle", "AXDescription"}) {
    if (auto text = dc16String(ax, element, attribute)) texts.push_back(std::move(*text));
  }
  if (textMode && !secure) {
    if (auto value = dc16String(ax, element, "AXValue")) texts.push_back(std::move(*value));
  }
  return texts;
}

// Breadth-first from the window; the role of the first match, if any.
Json search(Platform& platform, const Element& start, const FindQuery& query) {
  Accessibility& ax = platform.ax;
  std::deque<Element> queue = {start};
  size_t examined = 0;
  int64_t deadline = platform.clock.monotonicNanos() + kDeadlineNanos;
  while (!queue.empty() && examined < kMaxExamined && platform.clock.monotonicNanos() < deadline) {
    Element element = std::move(queue.front());
    queue.pop_front();
    std::string role = dc16String(ax, element, "AXRole").value_or("");
    bool secure = axIsSecure(role, dc16String(ax, element, "AXSubrole"));
    std::vector<std::string> texts = candidates(ax, element, secure, query.textMode);
    if (!query.role || role == *query.role) {
      for (const std::string& text : texts) {
        if (dc16Normalize(text).find(query.needle) != std::string::npos) {
          return {{"status", "ok"}, {"found", true}, {"role", role}};
        }
      }
    }
    ++examined;
    // Only kMaxExamined - examined more elements can be taken from the
    // queue; appending past that changes nothing but the memory used.
    size_t room = kMaxExamined - examined + 1;
    for (Element& child : dc16Children(ax, element)) {
      if (queue.size() >= room) break;
      queue.push_back(std::move(child));
    }
  }
  return {{"status", "ok"}, {"found", false}, {"truncated", !queue.empty()}};
}

}  // namespace

Json axFind(Platform& platform, const Json* params) {
  if (!platform.ax.isProcessTrusted(false)) return findRefusal("permission_denied");
  Params p(params);
  std::optional<std::string> text = p.string("text");
  FindQuery query{text ? dc16Normalize(*text) : "", p.string("mode") == "text", p.string("role")};
  if (query.needle.empty()) return findRefusal("bad_params");

  platform.clock.runLoop(0.02);
  std::optional<RunningApplication> front = platform.workspace.frontmostApplication();
  if (!front) return findRefusal("no_frontmost_app");
  Element application = platform.ax.createApplication(front->processIdentifier);
  platform.ax.setMessagingTimeout(application, 0.3f);
  Element start = startingElement(platform.ax, application);
  if (!start) return findRefusal("no_window");
  return search(platform, start, query);
}

}  // namespace tarnwick
