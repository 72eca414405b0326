// KWin killed under a running tarnwick-companion: the companion keeps
// answering every request, reports nothing typed or clicked, lists no
// windows, and exits cleanly when its input ends.

#include "tests/live/kde_live.h"

namespace tarnwick::live {
namespace {

const std::string kProbeApp = TARNWICK_LIVE_PROBE_APP;

class KdeRestart : public KdeLiveTest {};

TEST_F(KdeRestart, WithKwinGoneTheCompanionAnswersAndTypesNothing) {
  std::unique_ptr<KdeProbe> probe =
      startKdeProbe(startApp({"/usr/bin/python3", kProbeApp, "KDE restart probe", "org.example.KdeRestart"}));
  ASSERT_NE(probe, nullptr) << "the probe window did not come up";
  std::unique_ptr<CompanionSession> companion = startCompanion();
  ASSERT_EQ(companion->call("focus-app", {{"pid", probe->pid()}}), Json({{"ok", true}}));
  ASSERT_TRUE(probe->reset());
  size_t from = probe->reports.size();
  // Before: the companion types and lists the probe.
  ASSERT_EQ(companion->call("type-text", {{"text", "ab"}}), Json({{"ok", true}, {"typed", 2}}));
  ASSERT_TRUE(probe->awaitText("ab", from));
  ASSERT_FALSE(companion->call("list-windows").empty());

  ASSERT_TRUE(desktop().killCompositor()) << "KWin could not be ended";
  EXPECT_EQ(companion->call("type-text", {{"text", "cd"}}), Json({{"ok", false}, {"typed", 0}}));
  // A stroke that is not posted is the documented error.
  EXPECT_EQ(companion->request("press-key", {{"keyCode", 0}})["error"].value("code", ""), "unknown-key");
  EXPECT_EQ(companion->call("click", {{"x", 10}, {"y", 10}}), Json({{"ok", false}}));
  EXPECT_EQ(companion->call("list-windows"), Json::array());
  EXPECT_EQ(companion->call("windows-list"), Json({{"truncated", false}, {"windows", Json::array()}}));
  Json capture = companion->request("capture-frame");
  EXPECT_EQ(capture["error"].value("code", ""), "capture-failed") << capture.dump();
  EXPECT_EQ(companion->call("info").value("platform", ""), "linux");
  std::optional<int> status = companion->finish();
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << companion->diagnostics();
}

}  // namespace
}  // namespace tarnwick::live
