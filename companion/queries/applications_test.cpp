#include "companion/queries/applications.h"

#include <gtest/gtest.h>

#include "companion/testing/query_desk.h"

namespace tarnwick {
namespace {

using testing::QueryDesk;

// The entries differ in what they lack: 10 is complete, 11 has no bundle facts, 12 has no name and
// a CFBundleName that is not a string, and 13 has a trailing slash in its path and no bundle info.
const Json kRunningApps = {
    {{"pid", 10}, {"name", "Mail"}, {"bundleId", "org.example.mail"}, {"bundlePath", "/Applications/Mail.app"},
     {"bundleInfo", {{"CFBundleName", "Mail"}}}},
    {{"pid", 11}, {"name", "agent"}, {"hidden", true}, {"terminated", true}, {"activationPolicy", 2}},
    {{"pid", 12}, {"bundlePath", "/Applications/Utilities/Terminal.app"}, {"bundleInfo", {{"CFBundleName", 7}}}},
    {{"pid", 13}, {"name", "Tool"}, {"bundleId", "org.example.tool"}, {"bundlePath", "/opt/Tool.app/"}},
};

// A missing name becomes an empty string, while a missing bundle identifier or path leaves its key
// out.
TEST(ListApplications, ListsEveryApplicationInOrderWithOptionalKeys) {
  QueryDesk desk({{"applications", kRunningApps}, {"frontmost", 12}});
  EXPECT_EQ(desk.result("list-applications"),
            Json::parse(R"([
    {"pid": 10, "name": "Mail", "active": false, "hidden": false, "terminated": false,
     "bundleId": "org.example.mail", "bundlePath": "/Applications/Mail.app"},
    {"pid": 11, "name": "agent", "active": false, "hidden": true, "terminated": true},
    {"pid": 12, "name": "", "active": true, "hidden": false, "terminated": false,
     "bundlePath": "/Applications/Utilities/Terminal.app"},
    {"pid": 13, "name": "Tool", "active": false, "hidden": false, "terminated": false,
     "bundleId": "org.example.tool", "bundlePath": "/opt/Tool.app/"}])"));
  EXPECT_EQ(QueryDesk(Json::object()).result("list-applications"), Json::array());
}

// Pid 12 gets no bundleName because 7 is not a string, and pid 13's "/opt/Tool.app/" still gives
// "Tool" because trailing slashes are stripped first.
TEST(FrontmostApp, RunsTheLoopFirstAndReportsBundleFacts) {
  const std::pair<int, Json> cases[] = {
      {10, {{"pid", 10}, {"name", "Mail"}, {"bundleId", "org.example.mail"}, {"fileName", "Mail"}, {"bundleName", "Mail"}}},
      {11, {{"pid", 11}, {"name", "agent"}}},
      {12, {{"pid", 12}, {"name", ""}, {"fileName", "Terminal"}}},
      {13, {{"pid", 13}, {"name", "Tool"}, {"bundleId", "org.example.tool"}, {"fileName", "Tool"}}},
  };
  for (const auto& [pid, expected] : cases) {
    SCOPED_TRACE(pid);
    QueryDesk desk({{"applications", kRunningApps}, {"frontmost", pid}});
    EXPECT_EQ(desk.result("frontmost-app"), expected);
    const Json& first = desk.desktop().log().at(0);
    EXPECT_EQ(first["type"], "run-loop");
    EXPECT_EQ(first["seconds"], 0.05);
  }
}

TEST(FrontmostApp, WithoutOneTheReplyIsAnError) {
  QueryDesk desk(Json{{"applications", kRunningApps}});
  EXPECT_EQ(desk.reply("frontmost-app"),
            Json({{"id", 1},
                  {"ok", false},
                  {"error", {{"code", "no-frontmost-app"}, {"message", "NSWorkspace reported no frontmost application"}}}}));
  // The settling pass runs before the lookup, so it is logged even when the lookup finds nothing.
  EXPECT_EQ(desk.logged("run-loop").size(), 1u);
}

// 1.2344 s is 1234.4 ms and gives 1234, while 0.0025 s is 2.5 ms and gives 3. Of the mouse
// readings 5.0, 2.0 and 9.0 the smallest wins, giving 2000. Negative, NaN and infinite readings
// are passed over, zero counts, and 1e300 s is finite but does not fit 64-bit milliseconds, so it
// gives null.
TEST(InputActivity, TakesTheMostRecentUsableReadingRoundedHalfAway) {
  struct Case {
    Json history;  // event type -> seconds ago
    Json expected;
  } cases[] = {
      {{{"10", 1.2344}}, {{"mouseDownAgoMs", nullptr}, {"keyDownAgoMs", 1234}, {"scrollAgoMs", nullptr}}},
      {{{"10", 1.2346}, {"22", 0.0025}}, {{"mouseDownAgoMs", nullptr}, {"keyDownAgoMs", 1235}, {"scrollAgoMs", 3}}},
      {{{"1", 5.0}, {"3", 2.0}, {"25", 9.0}}, {{"mouseDownAgoMs", 2000}, {"keyDownAgoMs", nullptr}, {"scrollAgoMs", nullptr}}},
      {{{"1", -1.0}, {"3", "nan"}, {"25", "inf"}, {"10", 0.0}},
       {{"mouseDownAgoMs", nullptr}, {"keyDownAgoMs", 0}, {"scrollAgoMs", nullptr}}},
      {{{"1", -2.0}, {"3", 0.5}}, {{"mouseDownAgoMs", 500}, {"keyDownAgoMs", nullptr}, {"scrollAgoMs", nullptr}}},
      {{{"22", 1e300}}, {{"mouseDownAgoMs", nullptr}, {"keyDownAgoMs", nullptr}, {"scrollAgoMs", nullptr}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.history.dump());
    QueryDesk desk(Json{{"inputHistory", c.history}});
    EXPECT_EQ(desk.result("input-activity"), c.expected);
  }
}

}  // namespace
}  // namespace tarnwick
