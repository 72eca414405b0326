#include "mcp/options.h"

#include <gtest/gtest.h>

namespace tarnwick::mcp {
namespace {

TEST(Options, CommandLines) {
  using Action = Options::Action;
  struct Case {
    std::vector<std::string> args;
    // For a row that does not serve, only this is compared; its program and companionArgs are not
    // checked.
    Action action;
    std::string program;
    std::vector<std::string> companionArgs;
  };
  const Case cases[] = {
      {{}, Action::Serve, "tarnwick-companion", {}},
      {{"--sim", "scene.json"}, Action::Serve, "tarnwick-companion-sim", {"scene.json"}},
      {{"--sim", "scene.json", "log.jsonl"}, Action::Serve, "tarnwick-companion-sim", {"scene.json", "log.jsonl"}},
      {{"--companion", "/opt/c"}, Action::Serve, "/opt/c", {}},
      {{"--companion", "/opt/c", "--sim", "s.json"}, Action::Serve, "/opt/c", {"s.json"}},
      {{"--sim", "s.json", "--companion", "/opt/c"}, Action::Serve, "/opt/c", {"s.json"}},
      {{"--help"}, Action::Help, "tarnwick-companion", {}},
      {{"--version"}, Action::Version, "tarnwick-companion", {}},
      {{"--sim"}, Action::Refuse, "tarnwick-companion", {}},
      {{"--companion"}, Action::Refuse, "tarnwick-companion", {}},
      {{"--verbose"}, Action::Refuse, "tarnwick-companion", {}},
  };
  for (const Case& c : cases) {
    Options options = parseOptions(c.args);
    // Prints the arguments on failure, since all rows share these checks and the line number alone
    // would not tell them apart.
    EXPECT_EQ(options.action, c.action) << testing::PrintToString(c.args);
    if (c.action != Action::Serve) continue;
    EXPECT_EQ(options.companion.program, c.program) << testing::PrintToString(c.args);
    EXPECT_EQ(options.companion.args, c.companionArgs) << testing::PrintToString(c.args);
  }
}

TEST(Options, SafetyOptions) {
  Options options = parseOptions({"--deny-app", "812", "--read-only", "--deny-app", "org.example.Viewer", "--audit", "a.jsonl"});
  EXPECT_EQ(options.action, Options::Action::Serve);
  EXPECT_EQ(options.safety.deniedApps, (std::vector<std::string>{"812", "org.example.Viewer"}));
  EXPECT_TRUE(options.safety.readOnly);
  EXPECT_EQ(options.safety.auditPath, "a.jsonl");
  for (auto args : {std::vector<std::string>{"--deny-app"}, {"--audit"}, {"--deny-app", ""}}) {
    EXPECT_EQ(parseOptions(args).action, Options::Action::Refuse) << testing::PrintToString(args);
  }
}

}  // namespace
}  // namespace tarnwick::mcp
