#include "companion/platform/x11/window_server.h"

#include <gtest/gtest.h>

#include "companion/platform/x11/workspace.h"

namespace tarnwick::x11 {
namespace {

TopLevel window(xcb_window_t id, int32_t pid, const std::string& cls, bool onScreen = true) {
  TopLevel w;
  w.id = id;
  w.pid = pid;
  w.className = cls;
  w.instanceName = cls;
  w.title = cls + " window";
  w.hasTitle = true;
  w.regular = true;
  w.onScreen = onScreen;
  // Fractional on purpose: the bounds check below fails if a coordinate is rounded to an integer.
  w.x = 10.5;
  w.y = 20;
  w.width = 300;
  w.height = 200;
  return w;
}

TEST(WindowList, FiltersByTheQueryOptions) {
  TopLevels desktop;
  desktop.frontFirst = {window(1, 100, "Front"), window(2, 100, "Hidden", false), window(3, 200, "Back")};
  desktop.frontFirst.push_back(window(4, 300, "Desktop"));
  desktop.frontFirst.back().desktopElement = true;

  auto ids = [](const Json& list) {
    std::vector<uint32_t> out;
    for (const Json& entry : list) out.push_back(entry[kCGWindowNumber]);
    return out;
  };
  // 17 is 16 + 1, so both filters apply: window 2 drops out as off screen and window 4 as a
  // desktop element. With 16 alone window 2 returns, with 1 alone window 4 does.
  EXPECT_EQ(ids(windowList(desktop, 17, 0)), (std::vector<uint32_t>{1, 3}));
  EXPECT_EQ(ids(windowList(desktop, 16, 0)), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(ids(windowList(desktop, 1, 0)), (std::vector<uint32_t>{1, 3, 4}));
  // Window 2 is off screen yet listed, because asking for one window skips the other filters.
  EXPECT_EQ(ids(windowList(desktop, 8, 2)), (std::vector<uint32_t>{2}));
  EXPECT_EQ(ids(windowList(desktop, 8, 99)), (std::vector<uint32_t>{}));

  Json first = windowList(desktop, 17, 0)[0];
  EXPECT_EQ(first[kCGWindowOwnerPID], 100);
  EXPECT_EQ(first[kCGWindowOwnerName], "Front");
  EXPECT_EQ(first[kCGWindowName], "Front window");
  EXPECT_EQ(first[kCGWindowLayer], 0);
  EXPECT_EQ(first[kCGWindowBounds], (Json{{"X", 10.5}, {"Y", 20}, {"Width", 300}, {"Height", 200}}));
}

// A missing pid or title leaves its key out, while the owner name stays as an empty string.
TEST(WindowList, LeavesOutFactsTheWindowDoesNotHave) {
  TopLevel bare;
  bare.id = 7;
  Json entry = windowDictionary(bare);
  EXPECT_FALSE(entry.contains(kCGWindowOwnerPID));
  EXPECT_FALSE(entry.contains(kCGWindowName));
  EXPECT_EQ(entry[kCGWindowOwnerName], "");
}

TEST(Applications, OnePerProcessInMappingOrder) {
  TopLevels desktop;
  desktop.frontFirst = {window(1, 100, "Editor"), window(2, 200, "Viewer"), window(3, 100, "Editor"),
                        window(4, 300, "Tool"), window(5, 0, "Menu")};
  desktop.frontFirst[1].iconified = true;
  desktop.frontFirst[1].gtkApplicationId = "org.example.Viewer";
  desktop.frontFirst[3].regular = false;
  desktop.frontFirst[4].pid.reset();
  // Windows 2, 3 and 4 introduce pids 200, 100 and 300 in that order. Window 1 shares pid 100 and
  // adds no entry, window 5 has no pid, and 99 matches no window in the snapshot.
  desktop.mappingOrder = {2, 3, 1, 4, 5, 99};
  desktop.active = 1;

  std::vector<RunningApplication> apps = applicationsOf(desktop, {});
  ASSERT_EQ(apps.size(), 3u);
  EXPECT_EQ(apps[0].processIdentifier, 200);
  EXPECT_EQ(apps[0].bundleIdentifier, "org.example.Viewer");
  EXPECT_TRUE(apps[0].hidden);
  EXPECT_FALSE(apps[0].active);
  EXPECT_EQ(apps[1].processIdentifier, 100);
  EXPECT_EQ(apps[1].localizedName, "Editor");
  // Window 1 is the active one, though window 3 came first in mapping order for this process.
  EXPECT_TRUE(apps[1].active);
  EXPECT_EQ(apps[1].bundleIdentifier, std::nullopt);
  EXPECT_EQ(apps[1].activationPolicy, kActivationPolicyRegular);
  EXPECT_EQ(apps[2].processIdentifier, 300);
  // Its one window isn't regular, so the process is still listed but under another policy.
  EXPECT_NE(apps[2].activationPolicy, kActivationPolicyRegular);
}

}  // namespace
}  // namespace tarnwick::x11
