#include "mcp/call_bounds.h"

#include <array>
#include <string_view>

#include "common/unicode.h"

namespace tarnwick::mcp {
namespace {

using namespace std::chrono_literals;

// A method and how long its reply may take: the companion's own waits
// (docs/protocol.md) with room for a desktop under load.
struct MethodBound {
  std::string_view method;
  milliseconds bound;
};

// The longest the companion takes to make mutter's remote-desktop session
// before a GNOME request's first input or capture (8 s, and its handoff).
constexpr milliseconds kSessionMaking = 9s;

constexpr std::array kMethodBounds = {
    // Queries that read a list or a state.
    MethodBound{"info", 5s},
    MethodBound{"get-permissions", 5s},
    MethodBound{"list-applications", 5s},
    MethodBound{"frontmost-app", 5s},
    MethodBound{"input-activity", 5s},
    MethodBound{"list-windows", 5s},
    MethodBound{"windows-list", 5s},
    MethodBound{"input-source", 5s},
    // One input stroke; a drag holds the companion up to about 3.2 s. On
    // GNOME the first input of a session waits for mutter's remote-desktop
    // session to be made (kSessionMaking).
    MethodBound{"click", 15s},
    MethodBound{"scroll", 15s},
    MethodBound{"press-key", 15s},
    MethodBound{"drag", 20s},
    // Changes the desktop carries out in its own time.
    MethodBound{"focus-app", 10s},
    MethodBound{"focus-window", 10s},
    MethodBound{"window-op", 10s},
    MethodBound{"select-input-source", 10s},
    MethodBound{"ensure-ascii-input", 10s},
    MethodBound{"request-permission", 10s},
    // Every type on the clipboard is read, then written back after the paste.
    MethodBound{"paste-text", 20s},
    // Accessibility: one element, then searches and walks over many.
    MethodBound{"ax-focused", 10s},
    MethodBound{"ax-press", 10s},
    MethodBound{"ax-set-value", 10s},
    MethodBound{"ax-find", 15s},
    MethodBound{"ax-tree", 20s},
    MethodBound{"menu-select", 20s},
    // A capture waits up to 10 s for its image (on GNOME after the session
    // is made), then encodes it.
    MethodBound{"capture-frame", 25s},
    MethodBound{"capture-window", 25s},
    // Finds the dialog, opens its go-to field, enters the path and checks.
    MethodBound{"file-dialog", 30s},
};

constexpr milliseconds kUnlistedBound = 10s;

// Typing: the companion types one user-perceived character at a time, with
// 8 to 16 ms of key holds and a pause of 20 to 40 ms (30 ms unless asked).
constexpr milliseconds kTypingBase = 6s + kSessionMaking;
constexpr milliseconds kTypingPerCharacter = 60ms;

}  // namespace

milliseconds callBound(const CompanionRequest& request) {
  if (request.method == "type-text") {
    const Json& text = request.params.contains("text") ? request.params["text"] : Json();
    size_t characters = text.is_string() ? graphemeCount(text.get_ref<const std::string&>()) : 0;
    return kTypingBase + kTypingPerCharacter * static_cast<int64_t>(characters);
  }
  for (const MethodBound& entry : kMethodBounds) {
    if (entry.method == request.method) return entry.bound;
  }
  return kUnlistedBound;
}

std::string describeBound(milliseconds bound) {
  int64_t tenths = (bound.count() + 50) / 100;
  if (tenths == 10) return "1 second";
  std::string whole = std::to_string(tenths / 10);
  if (tenths % 10 == 0) return whole + " seconds";
  return whole + "." + std::to_string(tenths % 10) + " seconds";
}

}  // namespace tarnwick::mcp
