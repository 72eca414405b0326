/*
 * Checks the functions that turn shell windows into window lists, applications and accessibility
 * windows, on made-up windows without a running shell. The tests index into desktop(), so its
 * order and flags are part of what they expect.
 */
#include <gtest/gtest.h>

#include "companion/platform/gnome/gnome_ax_windows.h"
#include "companion/platform/gnome/gnome_window_server.h"
#include "companion/platform/gnome/gnome_workspace.h"

namespace tarnwick::gnome {
namespace {

// Geometry follows from the id: window 5 has its frame at x 50 and its buffer at x 24, leaving 26
// points left and right, 23 above and 29 below. A null gtkAppId leaves the field unset, not empty.
ShellWindow window(uint32_t id, int32_t pid, const char* gtkAppId, int type = 0) {
  ShellWindow w;
  w.id = id;
  w.pid = pid;
  if (gtkAppId) w.gtkAppId = gtkAppId;
  w.title = "Window " + std::to_string(id);
  w.frame = {{10.0 * id, 20}, {300, 200}};
  w.buffer = {{10.0 * id - 26, -3}, {352, 252}};
  w.type = type;
  w.onCurrentWorkspace = true;
  return w;
}

// Front first: a focused editor window, a minimised one of the same
// application, a viewer on another workspace, the desktop, a menu.
std::vector<ShellWindow> desktop() {
  // The ids are out of order on purpose of the checks: front-to-back order (5, 3, 4, 1, 6) has to
  // differ from creation order.
  std::vector<ShellWindow> windows{window(5, 100, "org.example.Editor"), window(3, 100, "org.example.Editor"),
                                   window(4, 200, nullptr), window(1, 300, nullptr, 1), window(6, 100, nullptr, 10)};
  windows[0].focused = true;
  windows[1].minimized = true;
  windows[2].wmClass = "viewer";
  windows[2].onCurrentWorkspace = false;
  windows[3].appId = "window:1";
  return windows;
}

std::vector<int64_t> ids(const Json& list) {
  std::vector<int64_t> out;
  // A dictionary without a number shows up as -1 and fails the comparison.
  for (const Json& w : list) out.push_back(w.value(kCGWindowNumber, int64_t{-1}));
  return out;
}

TEST(GnomeWindowList, OptionsChooseWhichWindowsInTheShellsOrder) {
  std::vector<ShellWindow> windows = desktop();
  EXPECT_EQ(ids(windowList(windows, 0, 0)), (std::vector<int64_t>{5, 3, 4, 1, 6}));
  // Window 3 drops out as minimised and 4 as being on another workspace; the desktop window 1
  // needs the second option to go.
  EXPECT_EQ(ids(windowList(windows, kCGWindowListOptionOnScreenOnly, 0)), (std::vector<int64_t>{5, 1, 6}));
  EXPECT_EQ(ids(windowList(windows, kCGWindowListOptionOnScreenOnly | kCGWindowListExcludeDesktopElements, 0)),
            (std::vector<int64_t>{5, 6}));
  // Window 4 is found although it is not shown.
  EXPECT_EQ(ids(windowList(windows, kCGWindowListOptionIncludingWindow, 4)), (std::vector<int64_t>{4}));

  Json first = windowList(windows, 0, 0)[0];
  EXPECT_EQ(first[kCGWindowOwnerPID], 100);
  EXPECT_EQ(first[kCGWindowOwnerName], "org.example.Editor");
  EXPECT_EQ(first[kCGWindowName], "Window 5");
  EXPECT_EQ(first[kCGWindowLayer], 0);
  EXPECT_EQ(first[kCGWindowBounds], Json({{"X", 50}, {"Y", 20}, {"Width", 300}, {"Height", 200}}));
  EXPECT_EQ(windowList(windows, 0, 0)[4][kCGWindowLayer], 101);
  EXPECT_EQ(windowList(windows, 0, 0)[2][kCGWindowOwnerName], "viewer");
}

TEST(GnomeWorkspace, ApplicationsAreTheOwnersOfWindowsInTheOrderTheyCame) {
  // With no folders to search, the result does not depend on the desktop files of the machine
  // running the test.
  std::vector<RunningApplication> apps = applicationsOf(desktop(), {});
  ASSERT_EQ(apps.size(), 2u);  // the desktop's owner is nobody's application
  EXPECT_EQ(apps[0].processIdentifier, 100);  // window 3 came before window 4
  EXPECT_TRUE(apps[0].active);
  EXPECT_EQ(apps[0].bundleIdentifier, "org.example.Editor");
  // Window 3 is minimised, but 5 and 6 of the same process are not.
  EXPECT_FALSE(apps[0].hidden);
  EXPECT_EQ(apps[1].processIdentifier, 200);
  EXPECT_EQ(apps[1].localizedName, "viewer");
  EXPECT_FALSE(apps[1].active);
  // The viewer has neither a toolkit id nor a desktop file to take an identifier from.
  EXPECT_FALSE(apps[1].bundleIdentifier);
}

TEST(GnomeAxWindows, AWindowIsPlacedByItsBuffer) {
  atspi::DesktopWindow w = desktopWindowOf(desktop()[0]);
  EXPECT_EQ(w.id, 5u);
  EXPECT_EQ(w.frame, (Rect{{50, 20}, {300, 200}}));
  EXPECT_EQ(w.content, (Rect{{24, -3}, {352, 252}}));
  EXPECT_FALSE(w.clientDecorated);
}

}  // namespace
}  // namespace tarnwick::gnome
