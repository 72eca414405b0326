#pragma once
// Independent eyes on a sway test desktop: sway's IPC socket (the window
// tree, focus, commands), grim for the output's pixels and wl-clipboard for
// the clipboard, so that nothing is read back through the companion.

#include <sys/types.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/live/harness/live_desktop.h"
#include "tests/live/harness/live_process.h"
#include "tests/live/harness/rect.h"

namespace tarnwick::live {

// What sway's tree says about one window (a view).
struct SwayWindow {
  int64_t id = 0;              // the container id
  std::optional<int64_t> pid;  // the client's process id
  std::string appId;           // app_id
  std::string title;           // name
  Rect rect;                   // the container: border included, title bar excluded
  Rect windowRect;             // the surface inside `rect` (relative to it)
  Rect decoRect;               // the title bar
  bool focused = false;
  bool floating = false;

  // The surface's rectangle on the output: where a client's own (0, 0) is.
  Rect surface() const { return {rect.x + windowRect.x, rect.y + windowRect.y, windowRect.w, windowRect.h}; }
};

// The output's pixels (or a region's) as grim saw them: RGB, row by row.
struct GrimShot {
  int64_t width = 0, height = 0;
  std::vector<uint8_t> rgb;

  // One pixel as 0xRRGGBB.
  uint32_t at(int64_t x, int64_t y) const;
};

class SwayObserver {
 public:
  // Observes the desktop; the tools run in it as its user.
  explicit SwayObserver(LiveDesktop& desktop);
  ~SwayObserver();
  SwayObserver(const SwayObserver&) = delete;
  SwayObserver& operator=(const SwayObserver&) = delete;

  // Whether sway's IPC socket answers.
  bool connected();

  // sway's whole tree (get_tree), null when sway does not answer.
  nlohmann::json tree();
  // Every window in the tree, in tree order (tiled, then floating, per
  // workspace).
  std::vector<SwayWindow> windows();
  std::optional<SwayWindow> window(int64_t id);
  std::optional<SwayWindow> focused();

  // Waits until the windows satisfy the predicate; false at the deadline.
  bool waitFor(const std::function<bool(const std::vector<SwayWindow>&)>& done,
               Clock::time_point deadline = deadlineIn());
  // Waits for the first window of the process.
  std::optional<SwayWindow> awaitWindowOf(pid_t pid, Clock::time_point deadline = deadlineIn());
  bool awaitFocused(int64_t id);
  // Waits until the window is gone from the tree.
  bool awaitGone(int64_t id);

  // Runs sway commands ("[con_id=7] focus", "[con_id=7] move position 10
  // 20"); true when each succeeded, else false with sway's error in `error`.
  bool command(const std::string& commands, std::string* error = nullptr);

  // The whole output, or a region of it, through grim.
  std::optional<GrimShot> grab(std::optional<Rect> region = std::nullopt);
  // One output's own pixels (grim -o NAME): a scale-2 output's at twice
  // its size in points.
  std::optional<GrimShot> grabOutput(const std::string& name);
  // sway's outputs (get_outputs), null when sway does not answer.
  nlohmann::json outputs();

  // The clipboard's offered types (wl-paste -l); nothing when it is empty.
  std::vector<std::string> clipboardTypes();
  // The bytes offered under a type (wl-paste -n -t TYPE); nothing when the
  // type is not offered.
  std::optional<std::string> clipboardRead(const std::string& type);
  // Owns the clipboard with these bytes under this type (wl-copy, kept in
  // the foreground until the next write or the observer's end); waits until
  // the type is offered.
  bool clipboardWrite(const std::string& type, const std::string& bytes);

 private:
  std::optional<nlohmann::json> ask(uint32_t type, const std::string& payload);
  std::optional<std::string> runInDesktop(const std::vector<std::string>& argv);
  void dropCopier();

  LiveDesktop& desktop_;
  int socket_ = -1;
  std::unique_ptr<LiveProcess> copier_;
};

// Where a client's surface-relative positions start on the output: the
// origin of `window` (a container id) once known, else of the process's first
// window (waited for), whose id then goes to `window`. (0, 0) without sway
// (X11 clients report screen positions) or without a window.
Point surfaceOrigin(SwayObserver* sway, pid_t pid, uint32_t& window);

}  // namespace tarnwick::live
