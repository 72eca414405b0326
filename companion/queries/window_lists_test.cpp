#include "companion/queries/window_lists.h"

#include <gtest/gtest.h>

#include <limits>

#include "companion/testing/query_desk.h"

namespace tarnwick {
namespace {

using testing::QueryDesk;

// Host 40, companion 50; 100 the frontmost regular application, 101 an
// accessory, 102 one of our own agents, 103 a regular one without a name.
const Json kOwnerApps = Json::parse(R"([
  {"pid": 40, "name": "Host", "bundleId": "org.example.host"},
  {"pid": 50, "name": "Companion"},
  {"pid": 100, "name": " Editor\n", "bundleId": "Org.Example.Editor"},
  {"pid": 101, "name": "Helper", "bundleId": "org.example.helper", "activationPolicy": 1},
  {"pid": 102, "name": "Agent", "bundleId": "COM.Tarnwick.Agent"},
  {"pid": 103}
])");

// The extra members are merged last, so they replace the defaults: {"kCGWindowLayer", 25} wins
// over layer 0. A null there stays as a null member, which is a different case from a missing key.
// The pid is Json so that a test can pass a string as the owner.
Json window(int64_t id, Json pid, Json bounds, Json extra = Json::object()) {
  Json w = {{"kCGWindowNumber", id}, {"kCGWindowOwnerPID", pid}, {"kCGWindowLayer", 0}, {"kCGWindowBounds", bounds}};
  w.update(extra);
  return w;
}

// Merging extras can replace a member but not remove one, hence this helper. It edits its own copy
// of the window.
Json without(Json w, const char* key) {
  w.erase(key);
  return w;
}

// Takes doubles so that rounding and size limits can be tested with fractions such as 39.4 and
// 39.5.
Json bounds(double x, double y, double w, double h) { return {{"X", x}, {"Y", y}, {"Width", w}, {"Height", h}}; }

// Pids 50 and 40 must stay in step with the Companion and Host rows of kOwnerApps, or the cases
// that expect those windows to be passed over lose their meaning.
Json scene(Json windows, Json frontmost = 100) {
  return {{"process", {{"pid", 50}, {"parentPid", 40}}}, {"applications", kOwnerApps}, {"frontmost", frontmost},
          {"windows", std::move(windows)}};
}

TEST(WindowsList, AppliesTheTestsInOrderAndRounds) {
  struct Case {
    const char* what;
    Json window;
    Json candidate;  // null: passed over
  } cases[] = {
      {"front window of the frontmost app", window(1, 100, bounds(10.5, -10.5, 800.4, 600.6), {{"kCGWindowName", "  Doc\t"}, {"kCGWindowOwnerName", "ed"}}),
       {{"windowId", 1}, {"pid", 100}, {"x", 11}, {"y", -11}, {"w", 800}, {"h", 601}, {"frontmost", true},
        {"bundleId", "Org.Example.Editor"}, {"appName", "Editor"}, {"title", "Doc"}}},
      {"second window of the frontmost app", window(2, 100, bounds(0, 0, 39.5, 300), {{"kCGWindowName", "   "}}),
       {{"windowId", 2}, {"pid", 100}, {"x", 0}, {"y", 0}, {"w", 40}, {"h", 300}, {"frontmost", false},
        {"bundleId", "Org.Example.Editor"}, {"appName", "Editor"}}},
      {"no name: owner name", window(3, 103, bounds(1, 2, 100, 100), {{"kCGWindowOwnerName", "tool"}}),
       {{"windowId", 3}, {"pid", 103}, {"x", 1}, {"y", 2}, {"w", 100}, {"h", 100}, {"frontmost", false}, {"appName", "tool"}}},
      {"missing bounds", window(4, 103, nullptr), nullptr},
      {"no window number", without(window(5, 100, bounds(0, 0, 100, 100)), "kCGWindowNumber"), nullptr},
      {"fractional window number", window(6, 100, bounds(0, 0, 100, 100), {{"kCGWindowNumber", 6.0}}), nullptr},
      {"string owner", window(7, "100", bounds(0, 0, 100, 100)), nullptr},
      {"menu-bar layer", window(8, 100, bounds(0, 0, 100, 100), {{"kCGWindowLayer", 25}}), nullptr},
      {"no layer", window(9, 100, bounds(0, 0, 100, 100), {{"kCGWindowLayer", nullptr}}), nullptr},
      {"host", window(10, 40, bounds(0, 0, 100, 100)), nullptr},
      {"companion", window(11, 50, bounds(0, 0, 100, 100)), nullptr},
      {"39.4 wide", window(12, 100, bounds(0, 0, 39.4, 300)), nullptr},
      {"39.4 high", window(13, 100, bounds(0, 0, 300, 39.4)), nullptr},
      {"no application", window(14, 999, bounds(0, 0, 100, 100)), nullptr},
      {"accessory", window(15, 101, bounds(0, 0, 100, 100)), nullptr},
      {"own bundle prefix in any case", window(16, 102, bounds(0, 0, 100, 100)), nullptr},
  };
  Json windows = Json::array();
  Json expected = Json::array();
  for (const Case& c : cases) {
    windows.push_back(c.window);
    // Keeps the order of the cases, so the answer can be compared index by index.
    if (!c.candidate.is_null()) expected.push_back(c.candidate);
  }
  QueryDesk desk(scene(windows));
  Json result = desk.result("windows-list");
  EXPECT_EQ(result["truncated"], false);
  // Must stop the test on a mismatch, because the loop below indexes the answer by the expected
  // length.
  ASSERT_EQ(result["windows"].size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(result["windows"][i], expected[i]) << i;
  EXPECT_EQ(desk.calls("copyWindowInfo"), 1u);
}

// The host's window is passed over, which leaves window 2 first among the candidates. It still
// gets no mark, because the mark follows the frontmost application and not the position in the
// list.
TEST(WindowsList, MarksNoWindowWhenTheHostIsFrontmost) {
  QueryDesk desk(scene({window(1, 40, bounds(0, 0, 100, 100)), window(2, 100, bounds(0, 0, 100, 100))}, 40));
  Json windows = desk.result("windows-list")["windows"];
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0]["frontmost"], false);
}

// With 40 windows the list is full but nothing was left out, so truncated stays false; the 41st
// turns it true. Ids start at 1, so a last id of 40 shows that the front of the list was kept.
TEST(WindowsList, CapsAtFortyCandidates) {
  for (int n : {40, 41}) {
    SCOPED_TRACE(n);
    Json windows = Json::array();
    for (int i = 1; i <= n; ++i) windows.push_back(window(i, 103, bounds(0, 0, 100, 100)));
    Json result = QueryDesk(scene(windows)).result("windows-list");
    EXPECT_EQ(result["windows"].size(), 40u);
    EXPECT_EQ(result["windows"].back()["windowId"], 40);
    EXPECT_EQ(result["truncated"], n == 41);
  }
}

// Owners are looked up only for windows that pass the cheap tests, once per
// process, and the scan stops at the 41st candidate. Of every four windows
// one qualifies (100), one is on another layer and one too small (both of
// 102, never looked up), one belongs to an accessory (101); a qualifying
// window of 103 comes after the 41st candidate (window 160).
TEST(WindowsList, LooksUpOwnersOnlyAfterTheCheapTestsAndStopsEarly) {
  Json windows = Json::array();
  // Qualifying windows have ids 0, 4, 8 and so on: the 40th is 156, and the 41st, 160, only sets
  // truncated.
  for (int i = 0; i < 500; ++i) {
    switch (i % 4) {
      case 0: windows.push_back(window(i, 100, bounds(0, 0, 100, 100))); break;
      case 1: windows.push_back(window(i, 102, bounds(0, 0, 100, 100), {{"kCGWindowLayer", 3}})); break;
      case 2: windows.push_back(window(i, 101, bounds(0, 0, 100, 100))); break;
      case 3: windows.push_back(window(i, 102, bounds(0, 0, 10, 100))); break;
    }
  }
  windows.push_back(window(500, 103, bounds(0, 0, 100, 100)));
  QueryDesk desk(scene(windows));
  Json result = desk.result("windows-list");
  EXPECT_EQ(result["windows"].size(), 40u);
  EXPECT_EQ(result["truncated"], true);
  // One lookup is for 100 and one for 101, though both own many windows before id 160. A third
  // would mean that 102 was looked up before the cheap tests, that the scan ran on to 103, or that
  // an answer was not reused.
  EXPECT_EQ(desk.calls("runningApplicationWithProcessIdentifier"), 2u);
  EXPECT_EQ(desk.calls("copyWindowInfo"), 1u);
  EXPECT_EQ(desk.calls("frontmostApplication"), 1u);
}

// The three candidates cover absent names, text that needs escaping beside multi-byte characters,
// and integer limits with a bundle identifier that is present but empty. The text must match the
// dump byte for byte, key order included.
TEST(WindowsList, TheWrittenTextIsTheObjectItStandsFor) {
  // The values are positional, so reordering the fields of WindowCandidate changes what these
  // lines mean.
  WindowCandidate plain{7, 100, -3, 0, 640, 480, true, std::nullopt, std::nullopt, std::nullopt};
  WindowCandidate named{8, -1, 1920, 1080, 40, 40, false, "Org.Example.Editor", "Éditeur \"β\" \\ 編集",
                        std::string("tab\there\x01 emoji \xF0\x9F\x98\x80")};
  WindowCandidate huge{std::numeric_limits<int64_t>::max(), std::numeric_limits<int32_t>::min(),
                       std::numeric_limits<int64_t>::min(), 0, 0, 0, false, "", "x", std::nullopt};
  for (const WindowCandidates& list : {WindowCandidates{}, WindowCandidates{{plain}, false},
                                       WindowCandidates{{plain, named, huge}, true}}) {
    std::optional<std::string> text = windowsListText(list);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, windowsListObject(list).dump());
  }
  // A name that is not UTF-8 cannot be written, as the object cannot.
  WindowCandidate broken = plain;
  // The byte 0xFF cannot occur anywhere in valid UTF-8.
  broken.title = "bad \xff";
  EXPECT_FALSE(windowsListText(WindowCandidates{{broken}, false}));
}

// One entry that is not an object, here the 7, empties the whole answer even though window 1 alone
// would qualify.
TEST(WindowsList, AnUnavailableOrMalformedListIsEmpty) {
  const Json empty = {{"windows", Json::array()}, {"truncated", false}};
  EXPECT_EQ(QueryDesk(Json{{"windowListUnavailable", true}}).result("windows-list"), empty);
  EXPECT_EQ(QueryDesk(scene({window(1, 100, bounds(0, 0, 100, 100)), 7})).result("windows-list"), empty);
  EXPECT_EQ(QueryDesk(scene(Json::object())).result("windows-list"), empty);
}

// Nothing is filtered or rounded here: a window 10 high on layer 25 is listed with its width of
// 39.4. Values of the wrong type turn into 0 or an empty string, as with the owner "x" and the
// width "wide". Only the window number is required, so the entry numbered "4", a string, is
// dropped.
TEST(ListWindows, ReportsRawFactsWithDefaults) {
  Json windows = {
      window(1, 100, bounds(1.5, 2.25, 39.4, 10), {{"kCGWindowName", "Doc"}, {"kCGWindowOwnerName", "Editor"}, {"kCGWindowLayer", 25}}),
      window(2, "x", {{"X", 5}, {"Width", "wide"}}, {{"kCGWindowLayer", "top"}}),
      window(3, 40, nullptr),
      Json{{"kCGWindowNumber", "4"}},
  };
  EXPECT_EQ(QueryDesk(scene(windows)).result("list-windows"), Json::parse(R"([
    {"windowId": 1, "ownerPid": 100, "ownerName": "Editor", "title": "Doc", "layer": 25,
     "bounds": {"x": 1.5, "y": 2.25, "w": 39.4, "h": 10}},
    {"windowId": 2, "ownerPid": 0, "ownerName": "", "title": "", "layer": 0,
     "bounds": {"x": 5, "y": 0, "w": 0, "h": 0}},
    {"windowId": 3, "ownerPid": 40, "ownerName": "", "title": "", "layer": 0,
     "bounds": {"x": 0, "y": 0, "w": 0, "h": 0}}])"));
  EXPECT_EQ(QueryDesk(Json{{"windowListUnavailable", true}}).result("list-windows"), Json::array());
}

}  // namespace
}  // namespace tarnwick
