#include <gtest/gtest.h>

#include "mcp/app_guard.h"
#include "mcp/audit.h"
#include "mcp/tool_results.h"

namespace tarnwick::mcp {
namespace {

TEST(Safety, DenyEntriesNamePidsOrApplicationIds) {
  const std::vector<std::string> denied = {"812", "org.example.Viewer"};
  struct Case {
    int64_t pid;
    const char* bundleId;
    bool denied;
  };
  const Case cases[] = {
      {812, "", true}, {812, "org.example.Editor", true}, {900, "org.example.Viewer", true},
      {0, "org.example.Viewer", true}, {81, "", false}, {8120, "", false}, {900, "org.example.viewer", false},
      {0, "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isDenied(denied, c.pid, c.bundleId), c.denied) << c.pid << " " << c.bundleId;
}

TEST(Safety, AuditKeepsTheLengthOfTypedTextOnly) {
  Json typed = auditLine("type_text", {{"text", "héllo 👋🏽"}, {"settle", true}}, textResult("ok", Json::object()));
  EXPECT_EQ(typed["arguments"], Json({{"textLength", 7}, {"settle", true}}));
  EXPECT_EQ(typed["outcome"], "ok");
  EXPECT_EQ(auditedArguments("set_element_value", {{"ref", "r"}, {"text", "secret"}}), Json({{"ref", "r"}, {"textLength", 6}}));
  EXPECT_EQ(auditedArguments("paste_text", {{"text", ""}}), Json({{"textLength", 0}}));
  // A text searched for is not typed anywhere.
  EXPECT_EQ(auditedArguments("wait_for", {{"text", "Saved"}}), Json({{"text", "Saved"}}));
  Json failed = auditLine("click", {{"x", 1}, {"y", 2}}, errorResult("refused: denied"));
  EXPECT_EQ(failed["outcome"], "error");
  EXPECT_EQ(failed["error"], "refused: denied");
}

}  // namespace
}  // namespace tarnwick::mcp
