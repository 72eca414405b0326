#include "companion/queries/permissions.h"

#include <gtest/gtest.h>

#include "companion/testing/query_desk.h"

namespace tarnwick {
namespace {

using testing::QueryDesk;

TEST(GetPermissions, ReportsBothStatesWithoutPrompting) {
  const std::pair<Json, Json> cases[] = {
      {{{"trusted", true}, {"screenCaptureAccess", true}}, {{"accessibility", "granted"}, {"screen-capture", "granted"}}},
      {{{"trusted", false}, {"screenCaptureAccess", true}}, {{"accessibility", "denied"}, {"screen-capture", "granted"}}},
      {{{"trusted", true}, {"screenCaptureAccess", false}}, {{"accessibility", "granted"}, {"screen-capture", "denied"}}},
  };
  for (const auto& [scene, expected] : cases) {
    SCOPED_TRACE(scene.dump());
    QueryDesk desk(scene);
    // The kind passed here does not narrow the reply: both states come back.
    EXPECT_EQ(desk.result("get-permissions", {{"kind", "accessibility"}}), expected);
    EXPECT_TRUE(desk.logged("prompt").empty());
  }
}

TEST(RequestPermission, PromptsOnlyForTheKnownKinds) {
  struct Case {
    Json params;
    Json result;            // the success result, or the whole error reply
    const char* prompted;   // the prompt logged, if any
  } cases[] = {
      {{{"kind", "accessibility"}}, {{"kind", "accessibility"}, {"state", "granted"}}, "accessibility"},
      {{{"kind", "screen-capture"}}, {{"kind", "screen-capture"}, {"state", "granted"}}, "screen-capture"},
      {{{"kind", "screen-recording"}}, {{"kind", "screen-capture"}, {"state", "granted"}}, "screen-capture"},
      {{{"kind", "Accessibility"}}, {{"kind", "Accessibility"}, {"state", "not-determined"}}, nullptr},
      {{{"kind", ""}}, {{"kind", ""}, {"state", "not-determined"}}, nullptr},
  };
  // Both permissions start out denied and are granted by the prompt, so "granted" in a reply shows
  // that the state was read after prompting.
  const Json scene = {{"trusted", false}, {"promptGrants", true},
                      {"screenCaptureAccess", false}, {"screenCaptureRequestGrants", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    QueryDesk desk(scene);
    EXPECT_EQ(desk.result("request-permission", c.params), c.result);
    std::vector<Json> prompts = desk.logged("prompt");
    if (c.prompted) {
      // Must be an ASSERT: the next line indexes the vector, which an empty log would leave
      // without an element.
      ASSERT_EQ(prompts.size(), 1u);
      EXPECT_EQ(prompts[0]["kind"], c.prompted);
    } else {
      EXPECT_TRUE(prompts.empty());
      // An unknown kind reaches no counted platform operation at all, not even a state check.
      EXPECT_TRUE(desk.desktop().calls().empty());
    }
  }
}

TEST(RequestPermission, ReadsTheStateRightAfterAPromptThatGrantsNothing) {
  QueryDesk desk(Json{{"trusted", false}, {"screenCaptureAccess", false}});
  EXPECT_EQ(desk.result("request-permission", {{"kind", "accessibility"}}),
            Json({{"kind", "accessibility"}, {"state", "denied"}}));
  EXPECT_EQ(desk.result("request-permission", {{"kind", "screen-recording"}}),
            Json({{"kind", "screen-capture"}, {"state", "denied"}}));
  // Both requests ran on the same desk, so the counts add up over them: accessibility calls
  // isProcessTrusted once to prompt and once to read, and screen capture calls requestAccess and
  // preflightAccess once each.
  EXPECT_EQ(desk.calls("isProcessTrusted"), 2u);
  EXPECT_EQ(desk.calls("requestAccess"), 1u);
  EXPECT_EQ(desk.calls("preflightAccess"), 1u);
}

TEST(RequestPermission, RefusesAMissingOrNonStringKind) {
  // Absent parameters, an object without the key and a number as kind all get the same error.
  for (const Json& params : {Json(), Json::object(), Json{{"kind", 3}}}) {
    SCOPED_TRACE(params.dump());
    QueryDesk desk(Json::object());
    EXPECT_EQ(desk.reply("request-permission", params),
              Json({{"id", 1}, {"ok", false}, {"error", {{"code", "bad-params"}, {"message", "missing 'kind'"}}}}));
    EXPECT_TRUE(desk.logged("prompt").empty());
  }
}

}  // namespace
}  // namespace tarnwick
