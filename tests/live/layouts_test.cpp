// Keyboard layouts through the built tarnwick-companion on a private desktop
// configured with three layouts (setxkbmap), read back from the keys a GTK
// probe window receives and from the root's XKB properties.

#include "tests/live/harness/live_test.h"

namespace tarnwick::live {
namespace {

// The virtual key code of the key right of T, which types y, z or н.
constexpr int kKeyRightOfT = 16;
const std::vector<std::string> kLayouts = {"us", "de", "ru"};

// One probe and one companion per test, on a keyboard with the layouts
// us, de and ru (groups 1 to 3), the first one current.
class LiveLayouts : public LiveTest {
 protected:
  void SetUp() override {
    LiveTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(runTool({"setxkbmap", "-layout", "us,de,ru"}, desktop().env()));
    std::string rules = runTool({"xprop", "-root", "_XKB_RULES_NAMES"}, desktop().env()).value_or("");
    ASSERT_NE(rules.find("\"us,de,ru\""), std::string::npos) << rules;
    probe = startProbe("Live layouts probe", "org.example.LiveLayoutsProbe");
    ASSERT_TRUE(probe->ready());
    companion = startCompanion();
  }
  void TearDown() override {
    if (!probe) return;
    std::optional<int> status = companion->finish();
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << companion->diagnostics();
    probe->end();
  }

  // What the key right of T types into the probe now.
  std::string keyRightOfT() {
    if (!probe->reset()) return "probe did not reset";
    companion->call("press-key", {{"keyCode", kKeyRightOfT}});
    auto typed = [](const ProbeState& s) { return !s.text.empty(); };
    if (!probe->waitFor([&](const ProbeState& s) { return typed(s) && !s.keys.empty(); })) return "nothing typed";
    for (const KeyPress& key : probe->state().keys)
      if (key.keyval.rfind("Shift", 0) != 0) return key.keyval;
    return "no plain key";
  }

  Json select(const std::string& id) { return companion->call("select-input-source", {{"id", id}}); }

  std::unique_ptr<Probe> probe;
  std::unique_ptr<CompanionSession> companion;
};

TEST_F(LiveLayouts, SelectsEachConfiguredLayoutAndKeysFollowIt) {
  struct Case {
    std::string id, keyval;
    bool asciiCapable;
  } cases[] = {
      {"de", "z", true},
      {"ru", "Cyrillic_en", false},
      {"us", "y", true},
      {"de", "z", true},
  };
  ASSERT_EQ(companion->call("input-source"), Json({{"id", "us"}, {"asciiCapable", true}, {"usLayout", false}}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(select(c.id), Json({{"ok", true}, {"currentId", c.id}}));
    EXPECT_EQ(keyRightOfT(), c.keyval);
    EXPECT_EQ(companion->call("input-source"), Json({{"id", c.id}, {"asciiCapable", c.asciiCapable}, {"usLayout", false}}));
  }
}

TEST_F(LiveLayouts, EnsureAsciiInputFromGermanSwitchesToUs) {
  ASSERT_EQ(select("de"), Json({{"ok", true}, {"currentId", "de"}}));
  Json ascii = {{"ok", true}, {"switched", true}, {"previousId", "de"}, {"currentId", "com.apple.keylayout.ABC"}};
  EXPECT_EQ(companion->call("ensure-ascii-input"), ascii);
  EXPECT_EQ(keyRightOfT(), "y");
  EXPECT_EQ(companion->call("input-source"),
            Json({{"id", "com.apple.keylayout.ABC"}, {"asciiCapable", true}, {"usLayout", true}}));
  // Already on an ASCII layout: nothing is selected.
  Json kept = {{"ok", true}, {"switched", false}, {"previousId", "com.apple.keylayout.ABC"},
               {"currentId", "com.apple.keylayout.ABC"}};
  EXPECT_EQ(companion->call("ensure-ascii-input"), kept);
  // Another layout: the ASCII name is gone, also once "us" is back.
  EXPECT_EQ(select("ru"), Json({{"ok", true}, {"currentId", "ru"}}));
  EXPECT_EQ(select("us"), Json({{"ok", true}, {"currentId", "us"}}));
  EXPECT_EQ(select("com.apple.keylayout.US"), Json({{"ok", true}, {"currentId", "com.apple.keylayout.US"}}));
  EXPECT_EQ(keyRightOfT(), "y");
}

TEST_F(LiveLayouts, LayoutsNotConfiguredAreNotSelected) {
  ASSERT_EQ(select("de"), Json({{"ok", true}, {"currentId", "de"}}));
  for (std::string id : {"fr", "no-such-layout", "de(nodeadkeys)", "com.apple.keylayout.German"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(select(id), Json({{"ok", false}, {"currentId", "de"}}));
  }
  EXPECT_EQ(keyRightOfT(), "z");
  std::string rules = runTool({"xprop", "-root", "_XKB_RULES_NAMES"}, desktop().env()).value_or("");
  EXPECT_NE(rules.find("\"us,de,ru\""), std::string::npos) << rules;
}

}  // namespace
}  // namespace tarnwick::live
