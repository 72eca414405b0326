#pragma once
// Independent eyes on the test's own display: a second X client (XCB) for
// the keyboard and pointer state, and the X tools xprop and xwininfo for
// window properties, so that nothing is read back through the companion.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/live/harness/live_process.h"
#include "tests/live/harness/rect.h"

struct xcb_connection_t;

namespace tarnwick::live {

// What the X server and the window manager say about one top-level window.
struct WindowFacts {
  uint32_t id = 0;
  std::optional<int64_t> pid;     // _NET_WM_PID
  std::string title;              // _NET_WM_NAME
  std::string appId;              // _GTK_APPLICATION_ID
  std::string wmClass;            // WM_CLASS, its class part
  Rect frame;                     // client geometry plus _NET_FRAME_EXTENTS
};

class XObserver {
 public:
  explicit XObserver(const EnvMap& desktopEnv);
  ~XObserver();
  XObserver(const XObserver&) = delete;
  XObserver& operator=(const XObserver&) = delete;

  bool connected() const { return connection_ != nullptr; }

  // Key codes the server holds down, and the pointer buttons (1 to 5) held.
  std::vector<int> heldKeys();
  std::vector<int> heldButtons();
  // Waits (up to the patience) until nothing is held; true when so.
  bool awaitNothingHeld();

  // _NET_ACTIVE_WINDOW, when set.
  std::optional<uint32_t> activeWindow();
  // Waits until the window is the active one.
  bool awaitActive(uint32_t window);
  // Waits until the window manager has iconified the window (WM_STATE).
  bool awaitIconified(uint32_t window);
  // Waits until the window is (or is no longer) in the window manager's
  // stacking list.
  bool awaitManaged(uint32_t window, bool managed);
  // Waits until the window shows (it and its ancestors mapped).
  bool awaitViewable(uint32_t window);
  // _NET_CLIENT_LIST_STACKING, bottom to top.
  std::vector<uint32_t> stacking();
  WindowFacts facts(uint32_t window);

 private:
  std::optional<std::string> xprop(const std::vector<std::string>& args);

  EnvMap env_;
  xcb_connection_t* connection_ = nullptr;
};

}  // namespace tarnwick::live
