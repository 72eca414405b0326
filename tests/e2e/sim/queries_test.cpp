// Permissions, applications, input activity and window lists through the
// simulated companion over pipes.

#include <gtest/gtest.h>

#include "tests/e2e/sim/sim_session.h"

namespace tarnwick::e2e {
namespace {

TEST(SimQueries, AnswersEveryQueryOnADesktop) {
  SimSession session(sceneDir() + "/queries/desktop.json");
  EXPECT_EQ(session.call("get-permissions"), Json({{"accessibility", "denied"}, {"screen-capture", "denied"}}));
  EXPECT_EQ(session.call("request-permission")["error"],
            Json({{"code", "bad-params"}, {"message", "missing 'kind'"}}));
  // "screen-recording" is accepted as another name for "screen-capture", and the reply uses the
  // latter. The prompt is shown, yet the state stays denied.
  EXPECT_EQ(session.call("request-permission", {{"kind", "screen-recording"}}),
            Json({{"kind", "screen-capture"}, {"state", "denied"}}));
  // The state in the reply is the one after the prompt, which here turns denied into granted.
  EXPECT_EQ(session.call("request-permission", {{"kind", "accessibility"}}),
            Json({{"kind", "accessibility"}, {"state", "granted"}}));
  EXPECT_EQ(session.call("list-applications").size(), 4u);
  EXPECT_EQ(session.call("frontmost-app"), Json({{"pid", 100}, {"name", "Mail"}, {"bundleId", "org.example.mail"},
                                                 {"fileName", "Mail"}, {"bundleName", "Mail"}}));
  // The frontmost-app run-loop pass has aged the history by 0.05 s.
  EXPECT_EQ(session.call("input-activity"),
            Json({{"mouseDownAgoMs", 1550}, {"keyDownAgoMs", 1285}, {"scrollAgoMs", nullptr}}));
  Json raw = session.call("list-windows");
  ASSERT_EQ(raw.size(), 7u);
  // list-windows keeps fractions, while windows-list below rounds to whole numbers with halves
  // going up: 10.5 becomes 11, 800.5 becomes 801 and 600.25 becomes 600.
  EXPECT_EQ(raw[0]["bounds"], Json({{"x", 10.5}, {"y", 20.5}, {"w", 800.5}, {"h", 600.25}}));
  EXPECT_EQ(raw[1]["title"], "");
  // Of the seven raw windows two remain. Both belong to pid 100 but only the first is frontmost,
  // so the flag marks one window and not each window of the front application.
  EXPECT_EQ(session.call("windows-list"), Json::parse(R"({"truncated": false, "windows": [
    {"windowId": 7, "pid": 100, "x": 11, "y": 21, "w": 801, "h": 600, "frontmost": true,
     "bundleId": "org.example.mail", "appName": "Mail", "title": "Inbox"},
    {"windowId": 9, "pid": 100, "x": -5, "y": 0, "w": 40, "h": 300, "frontmost": false,
     "bundleId": "org.example.mail", "appName": "Mail", "title": "Draft"}]})"));
  EXPECT_EQ(session.finish(), 0);
  std::vector<Json> prompts;
  for (const Json& entry : session.log()) {
    if (entry["type"] == "prompt") prompts.push_back(entry["kind"]);
  }
  // There is one prompt for each valid request, in order. Neither get-permissions nor the request
  // without a kind shows one.
  EXPECT_EQ(prompts, (std::vector<Json>{"screen-capture", "accessibility"}));
}

TEST(SimQueries, NoFrontmostApplicationIsAnErrorReply) {
  SimSession session(Json{{"applications", Json::array()}});
  // call returns an error reply whole, which is why the test can look up "error" in it.
  EXPECT_EQ(session.call("frontmost-app")["error"],
            Json({{"code", "no-frontmost-app"}, {"message", "NSWorkspace reported no frontmost application"}}));
  // A desktop without windows is a normal, empty result and not an error.
  EXPECT_EQ(session.call("windows-list"), Json({{"windows", Json::array()}, {"truncated", false}}));
  EXPECT_EQ(session.finish(), 0);
}

}  // namespace
}  // namespace tarnwick::e2e
