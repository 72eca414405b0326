#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "companion/platform/wlroots/sway_ax_windows.h"
#include "companion/platform/wlroots/sway_tree.h"
#include "companion/platform/wlroots/sway_window_server.h"
#include "companion/platform/wlroots/sway_workspace.h"

namespace tarnwick::wlroots {
namespace {

// A recorded tree, trimmed: on the visible workspace a focused tiled view
// beside another, three floating views above them (server-side decorated,
// client-side decorated, one without a pid); a view in the scratchpad; a
// second workspace with a Wayland and an XWayland view.
SwayViews fixture() {
  // The path starts at the source directory, so the test does not depend on where it is run from.
  std::ifstream file(std::string(TARNWICK_SOURCE_DIR) + "/companion/platform/wlroots/sway_tree_fixture.json");
  std::stringstream text;
  text << file.rdbuf();
  std::optional<Json> tree = parseJson(text.str());
  EXPECT_TRUE(tree);
  // EXPECT_TRUE does not stop the test. If parsing failed, a null Json goes on instead of an empty
  // optional being read, and viewsOf reports it as unanswered.
  return viewsOf(tree.value_or(Json()));
}

std::vector<uint32_t> ids(const std::vector<SwayView>& views) {
  std::vector<uint32_t> out;
  for (const SwayView& v : views) out.push_back(v.id);
  return out;
}

std::vector<uint32_t> ids(const Json& list) {
  std::vector<uint32_t> out;
  for (const Json& entry : list) out.push_back(entry[kCGWindowNumber]);
  return out;
}

// The result points into views, so the caller must keep that object in a variable. An unknown id
// throws, which fails the test at once instead of comparing against a made-up view.
const SwayView& view(const SwayViews& views, uint32_t id) {
  for (const SwayView& v : views.frontFirst) {
    if (v.id == id) return v;
  }
  throw std::runtime_error("no view " + std::to_string(id));
}

TEST(SwayTree, FocusedFirstThenFloatingTopDownThenTiledThenWhatDoesNotShow) {
  SwayViews views = fixture();
  ASSERT_TRUE(views.answered);
  // View 8 is tiled yet leads because it has the focus. Floating 5, 9 and 6 come before tiled 11,
  // and 7, 10 and 12 do not show, so they stay last in tree order.
  EXPECT_EQ(ids(views.frontFirst), (std::vector<uint32_t>{8, 5, 9, 6, 11, 7, 10, 12}));
}

TEST(SwayTree, ReadsEachViewsFacts) {
  SwayViews views = fixture();
  struct Case {
    uint32_t id;
    std::optional<int32_t> pid;
    const char* appId;
    std::optional<std::string> title;
    Rect frame;
    Rect content;
    bool focused, visible, scratchpad;
  };
  // For view 8 the numbers add up to borders of 2 px: the content starts at x 2 and ends at 958 of
  // 960, and runs from y 25 to 1078 of 1080. View 9 has neither pid nor title, yet must still be
  // listed.
  const Case cases[] = {
      // A title bar above the view: the frame includes it, the surface sits
      // inside the borders.
      {5, 100, "zenity", "Information", {{871, 455}, {178, 147}}, {{873, 480}, {174, 120}}, false, true, false},
      // Client-side decorations: no border, the surface is the frame.
      {6, 200, "gtk3-widget-factory", "gtk3-widget-factory", {{252, 174}, {1415, 732}}, {{252, 174}, {1415, 732}}, false, true, false},
      {8, 400, "org.example.Tiled", "Tiled", {{0, 0}, {960, 1080}}, {{2, 25}, {956, 1053}}, true, true, false},
      {9, std::nullopt, "nopid", std::nullopt, {{100, 100}, {300, 200}}, {{100, 100}, {300, 200}}, false, true, false},
      {7, 300, "zenity", "Scratch", {{871, 455}, {178, 147}}, {{873, 455}, {174, 120}}, false, false, true},
      {10, 100, "zenity", "Elsewhere", {{0, 0}, {1920, 1080}}, {{2, 25}, {1916, 1053}}, false, false, false},
      {12, 600, "XTerm", "xterm", {{0, 0}, {1920, 1080}}, {{0, 0}, {1920, 1080}}, false, false, false},
  };
  for (const Case& c : cases) {
    // Names the con id in a failure, as all cases share the same checks.
    SCOPED_TRACE(c.id);
    const SwayView& v = view(views, c.id);
    EXPECT_EQ(v.pid, c.pid);
    EXPECT_EQ(v.appId, c.appId);
    EXPECT_EQ(v.title, c.title);
    EXPECT_EQ(v.frame, c.frame);
    EXPECT_EQ(v.content, c.content);
    EXPECT_EQ(v.focused, c.focused);
    EXPECT_EQ(v.visible, c.visible);
    EXPECT_EQ(v.scratchpad, c.scratchpad);
  }
  // XTerm above is the X11 class standing in for an app_id; the instance is kept separately.
  EXPECT_EQ(view(views, 12).instance, "xterm");
  EXPECT_TRUE(view(views, 6).clientDecorated);
  EXPECT_FALSE(view(views, 5).clientDecorated);
}

TEST(SwayTree, OddTreesGiveWhatCanBeRead) {
  EXPECT_FALSE(viewsOf(Json::array()).answered);
  // The root has no sign of a client, so it is not a view itself. View 2 has a pid, a rect and a
  // child list of the wrong types; view 3 has a pid beyond 32 bits and a numeric name, and its
  // floating list mixes a number with a real node.
  std::optional<Json> odd = parseJson(R"({"id":1,"nodes":[
    {"id":-4,"pid":5,"app_id":"negative id"},
    {"id":2,"pid":"x","app_id":"a","rect":"nope","nodes":{"not":"a list"}},
    {"id":3,"pid":99999999999,"app_id":null,"name":7,"floating_nodes":[1,{"id":4,"pid":6}]},
    "not a node"]})");
  ASSERT_TRUE(odd);
  SwayViews views = viewsOf(*odd);
  // None of these is visible or focused, so all rank alike and the walk's order shows: 3 comes
  // before its own child 4. This is an ASSERT because the lines below index the list.
  ASSERT_EQ(ids(views.frontFirst), (std::vector<uint32_t>{2, 3, 4}));
  EXPECT_EQ(views.frontFirst[0].pid, std::nullopt);
  EXPECT_EQ(views.frontFirst[0].frame, Rect{});
  EXPECT_EQ(views.frontFirst[1].pid, std::nullopt);
  EXPECT_EQ(views.frontFirst[1].title, std::nullopt);
  EXPECT_EQ(views.frontFirst[2].pid, 6);
}

TEST(SwayWindowList, FiltersByTheQueryOptions) {
  SwayViews views = fixture();
  EXPECT_EQ(ids(windowList(views, kCGWindowListOptionOnScreenOnly | kCGWindowListExcludeDesktopElements, 0)),
            (std::vector<uint32_t>{8, 5, 9, 6, 11}));
  // Without the on-screen option the views that do not show are listed too, still after the
  // others.
  EXPECT_EQ(ids(windowList(views, kCGWindowListExcludeDesktopElements, 0)),
            (std::vector<uint32_t>{8, 5, 9, 6, 11, 7, 10, 12}));
  // Asking for one window ignores visibility: 7 is in the scratchpad and is still returned. An id
  // that no view has gives an empty list.
  EXPECT_EQ(ids(windowList(views, kCGWindowListOptionIncludingWindow, 7)), (std::vector<uint32_t>{7}));
  EXPECT_EQ(ids(windowList(views, kCGWindowListOptionIncludingWindow, 99)), (std::vector<uint32_t>{}));
}

TEST(SwayWindowList, DescribesEachWindowAsTheOtherDesktopsDo) {
  SwayViews views = fixture();
  EXPECT_EQ(windowDictionary(view(views, 5)),
            (Json{{kCGWindowNumber, 5},
                  {kCGWindowOwnerPID, 100},
                  {kCGWindowOwnerName, "zenity"},
                  {kCGWindowName, "Information"},
                  {kCGWindowLayer, 0},
                  {kCGWindowBounds, {{"X", 871}, {"Y", 455}, {"Width", 178}, {"Height", 147}}}}));
  // Facts a view does not have are left out.
  Json bare = windowDictionary(view(views, 9));
  EXPECT_FALSE(bare.contains(kCGWindowOwnerPID));
  EXPECT_FALSE(bare.contains(kCGWindowName));
  EXPECT_EQ(bare[kCGWindowOwnerName], "nopid");
}

TEST(SwayApplications, OnePerProcessInTheOrderTheirViewsWereMade) {
  namespace fs = std::filesystem;
  // The process id in the name keeps test runs going on at the same time out of each other's
  // folder.
  fs::path folder = fs::temp_directory_path() / ("sway-apps-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  // The unnamed stream is destroyed at the end of the statement, which writes the file out before
  // the lookup below reads it.
  std::ofstream(folder / "zenity.desktop") << "[Desktop Entry]\nName=Zenity\nType=Application\n";
  std::ofstream(folder / "xterm.desktop") << "[Desktop Entry]\nName=XTerm\nType=Application\n";
  std::vector<RunningApplication> apps = applicationsOf(fixture(), {folder.string()});
  // The entries were read during the call above, so the folder can go before the results are
  // checked.
  fs::remove_all(folder);

  std::vector<int32_t> pids;
  for (const RunningApplication& app : apps) pids.push_back(app.processIdentifier);
  // Each process stands where its lowest con id puts it: 100 comes first through view 5, although
  // it also owns view 10. View 9 has no pid and adds no application.
  ASSERT_EQ(pids, (std::vector<int32_t>{100, 200, 300, 400, 500, 600}));
  struct Case {
    size_t index;
    const char* name;
    std::optional<std::string> bundleId;
    bool hasBundle, active, hidden;
  };
  // The bundle id of a desktop entry is its file name without the extension, hence xterm and not
  // the entry's Name, XTerm. The tiled example has an identifier but no bundle path, since the
  // folder holds no entry for it.
  const Case cases[] = {
      {0, "zenity", "zenity", true, false, false},  // one view shows, one is elsewhere
      {1, "gtk3-widget-factory", std::nullopt, false, false, false},
      {2, "zenity", "zenity", true, false, true},  // only in the scratchpad
      {3, "org.example.Tiled", "org.example.Tiled", false, true, false},  // an application id is its identifier
      {5, "XTerm", "xterm", true, false, false},  // an X11 client's instance names its entry
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunningApplication& app = apps[c.index];
    EXPECT_EQ(app.localizedName, c.name);
    EXPECT_EQ(app.bundleIdentifier, c.bundleId);
    EXPECT_EQ(app.bundlePath.has_value(), c.hasBundle);
    EXPECT_EQ(app.active, c.active);
    EXPECT_EQ(app.hidden, c.hidden);
    EXPECT_EQ(app.activationPolicy, kActivationPolicyRegular);
  }
}

TEST(SwayAxWindows, MovesAndSizesTheFrameOfAFloatingView) {
  EXPECT_EQ(moveResizeCommand(8, Point{10.4, -20.6}, std::nullopt),
            "[con_id=8] floating enable, move absolute position 10 px -21 px");
  EXPECT_EQ(moveResizeCommand(8, std::nullopt, Size{300, 0}),
            "[con_id=8] floating enable, resize set width 300 px height 1 px");
  EXPECT_EQ(moveResizeCommand(3, Point{1, 2}, Size{3e12, 4}),
            "[con_id=3] floating enable, resize set width 1000000 px height 4 px, move absolute position 1 px 2 px");
}

}  // namespace
}  // namespace tarnwick::wlroots
