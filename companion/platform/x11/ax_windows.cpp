/*
 * Lists windows for accessibility and turns its moves, resizes and activations into X requests.
 * Listing reads the request's snapshot, while a move reads the top levels afresh and has the
 * snapshot forget what it held. Positions and sizes coming in describe the frame; the client size
 * sent out is worked out from them.
 */
#include "companion/platform/x11/ax_windows.h"

#include <algorithm>
#include <cmath>

namespace tarnwick::x11 {
namespace {

constexpr uint32_t kNorthWestGravity = 1;
constexpr uint32_t kMoveX = 1u << 8, kMoveY = 1u << 9, kSetWidth = 1u << 10, kSetHeight = 1u << 11;
constexpr uint32_t kFromPager = 2u << 12;  // asked for by a tool, not the application

const TopLevel* find(const TopLevels& topLevels, uint32_t id) {
  for (const TopLevel& window : topLevels.frontFirst) {
    if (window.id == id) return &window;
  }
  return nullptr;
}

// X coordinates and sizes are 16-bit; a request beyond them is clamped.
int32_t coordinate(double value) { return static_cast<int32_t>(std::clamp(std::round(value), -32768.0, 32767.0)); }
// The lower bound is 1 because X refuses a window of zero width or height: a frame 10 wide with 8
// of decoration on either side gives -6, which becomes 1.
uint32_t extent(double value) { return static_cast<uint32_t>(std::clamp(std::round(value), 1.0, 32767.0)); }

}  // namespace

std::vector<atspi::DesktopWindow> X11AxWindows::frontFirst() {
  std::vector<atspi::DesktopWindow> windows;
  for (const TopLevel& window : snapshot_.topLevels().frontFirst) {
    // The pid test must come before the dereference below; a window without one could not be tied
    // to an application.
    if (!window.pid || !window.onScreen || window.overrideRedirect) continue;
    windows.push_back({window.id, *window.pid, Rect{{window.x, window.y}, {window.width, window.height}}, window.title});
  }
  return windows;
}

bool X11AxWindows::moveResize(uint32_t id, std::optional<Point> origin, std::optional<Size> size) {
  // A fresh read, since current geometry fills in whatever the caller left out. Forgetting comes
  // before the lookup, so it happens even when the window is gone.
  TopLevels topLevels = readTopLevels(connection_);
  snapshot_.forget();
  const TopLevel* window = find(topLevels, id);
  if (!window) return false;
  // The frame's position and size asked for; the client gets the frame's
  // size less the decorations.
  int32_t x = coordinate(origin ? origin->x : window->x);
  int32_t y = coordinate(origin ? origin->y : window->y);
  // An 800 wide frame with 4 on each side asks for a 792 wide client.
  uint32_t width = extent((size ? size->width : window->width) - window->left - window->right);
  uint32_t height = extent((size ? size->height : window->height) - window->top - window->bottom);
  xcb_connection_t* c = connection_.xcb();
  // Only the flagged values count for the window manager, so a plain move leaves the size alone
  // although data carries one.
  if (topLevels.hasWindowManager) {
    uint32_t flags = kNorthWestGravity | kFromPager;
    if (origin) flags |= kMoveX | kMoveY;
    if (size) flags |= kSetWidth | kSetHeight;
    const uint32_t data[5] = {flags, static_cast<uint32_t>(x), static_cast<uint32_t>(y), width, height};
    return connection_.askWindowManager(id, connection_.atoms().netMoveresizeWindow, data);
  }
  // No window manager: the window is its own frame.
  uint32_t values[] = {static_cast<uint32_t>(x), static_cast<uint32_t>(y), width, height};
  uint16_t mask = XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT;
  // The values must stand in the order of the mask bits. The check waits for the server; no error
  // can also mean a broken connection, hence the second test.
  auto error = ownReply(xcb_request_check(c, xcb_configure_window_checked(c, id, mask, values)));
  return connection_.alive("xcb_configure_window") && !error;
}

bool X11AxWindows::activate(uint32_t id) { return workspace_.activateWindow(id); }

}  // namespace tarnwick::x11
