// Keyboard layouts through the built tarnwick-companion on a private desktop
// configured with three layouts (setxkbmap), read back from the keys a GTK
// probe window receives and from the root's XKB properties.

#include "tests/live/harness/live_test.h"

namespace tarnwick::live {
namespace {

// The virtual key code of the key right of T, which types y, z or н.
constexpr int kKeyRightOfT = 16;
// The virtual key code of the key left of S, which types a or q.
constexpr int kKeyA = 0;
const std::vector<std::string> kLayouts = {"us", "de", "ru"};

// One probe and one companion per test, on a keyboard with the layouts
// us, de and ru (groups 1 to 3), the first one current.
class LiveLayouts : public LiveTest {
 protected:
  void SetUp() override {
    LiveTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(runTool({"setxkbmap", "-layout", "us,de,ru"}, desktop().env()));
    ASSERT_EQ(rulesNames(), "\"evdev\", \"pc105\", \"us,de,ru\"");
    probe = startProbe("Live layouts probe", "org.example.LiveLayoutsProbe");
    ASSERT_TRUE(probe->ready());
    companion = startCompanion();
  }
  void TearDown() override {
    if (!probe) return;
    expectCleanExit(*companion);
    probe->end();
  }

  // The keyval a key gives in the probe now.
  std::string keyOf(int keyCode) {
    if (!probe->reset()) return "probe did not reset";
    companion->call("press-key", {{"keyCode", keyCode}});
    auto typed = [](const ProbeState& s) { return !s.text.empty(); };
    if (!probe->waitFor([&](const ProbeState& s) { return typed(s) && !s.keys.empty(); })) return "nothing typed";
    for (const KeyPress& key : probe->state().keys)
      if (key.keyval.rfind("Shift", 0) != 0) return key.keyval;
    return "no plain key";
  }
  std::string keyRightOfT() { return keyOf(kKeyRightOfT); }
  // Rules, model and layouts of the root's _XKB_RULES_NAMES, as xprop shows them.
  std::string rulesNames() {
    std::string line = runTool({"xprop", "-root", "-notype", "_XKB_RULES_NAMES"}, desktop().env()).value_or("");
    size_t from = line.find("= "), to = line.find(", ", line.find(", ", line.find(", ") + 2) + 2);
    return from == std::string::npos || to == std::string::npos ? line : line.substr(from + 2, to - from - 2);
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
  ASSERT_EQ(companion->call("input-source"), Json({{"id", "us"}, {"asciiCapable", true}, {"usLayout", true}}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(select(c.id), Json({{"ok", true}, {"currentId", c.id}}));
    EXPECT_EQ(keyRightOfT(), c.keyval);
    EXPECT_EQ(companion->call("input-source"),
              Json({{"id", c.id}, {"asciiCapable", c.asciiCapable}, {"usLayout", c.id == "us"}}));
  }
}

TEST_F(LiveLayouts, EnsureAsciiInputKeepsUsAndSwitchesFromGermanToUs) {
  auto kept = Json({{"ok", true}, {"switched", false}, {"previousId", "us"}, {"currentId", "us"}});
  ASSERT_EQ(select("us"), Json({{"ok", true}, {"currentId", "us"}}));
  EXPECT_EQ(companion->call("ensure-ascii-input"), kept);
  EXPECT_EQ(rulesNames(), "\"evdev\", \"pc105\", \"us,de,ru\"");
  ASSERT_EQ(select("de"), Json({{"ok", true}, {"currentId", "de"}}));
  EXPECT_EQ(companion->call("input-source"), Json({{"id", "de"}, {"asciiCapable", true}, {"usLayout", false}}));
  Json switched = {{"ok", true}, {"switched", true}, {"previousId", "de"}, {"currentId", "us"}};
  EXPECT_EQ(companion->call("ensure-ascii-input"), switched);
  EXPECT_EQ(keyRightOfT(), "y");
  EXPECT_EQ(companion->call("input-source"), Json({{"id", "us"}, {"asciiCapable", true}, {"usLayout", true}}));
  // Back on "us": nothing is selected, and no layout was added on the way.
  EXPECT_EQ(companion->call("ensure-ascii-input"), kept);
  EXPECT_EQ(keyRightOfT(), "y");
  EXPECT_EQ(rulesNames(), "\"evdev\", \"pc105\", \"us,de,ru\"");
}

TEST_F(LiveLayouts, UnknownLayoutsAreNotSelected) {
  ASSERT_EQ(select("de"), Json({{"ok", true}, {"currentId", "de"}}));
  for (std::string id : {"no-such-layout", "us(no-such-variant)", "../de", "com.apple.keylayout.German",
                         "com.apple.keylayout.ABC", "com.apple.keylayout.US"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(select(id), Json({{"ok", false}, {"currentId", "de"}}));
  }
  EXPECT_EQ(keyRightOfT(), "z");
  EXPECT_EQ(rulesNames(), "\"evdev\", \"pc105\", \"us,de,ru\"");
}

TEST_F(LiveLayouts, AnInstalledLayoutIsAddedAsANewGroup) {
  // A character no key types binds a spare keycode; the new keymap drops
  // that binding, and typing it again must bind it afresh.
  ASSERT_TRUE(probe->reset());
  EXPECT_EQ(companion->call("type-text", {{"text", "\u65e5"}}), Json({{"ok", true}, {"typed", 1}}));
  ASSERT_TRUE(probe->waitFor([](const ProbeState& s) { return s.text == "\u65e5"; })) << probe->state().text;
  EXPECT_EQ(select("fr"), Json({{"ok", true}, {"currentId", "fr"}}));
  EXPECT_EQ(rulesNames(), "\"evdev\", \"pc105\", \"us,de,ru,fr\"");
  EXPECT_EQ(keyOf(kKeyA), "q");
  ASSERT_TRUE(probe->reset());
  EXPECT_EQ(companion->call("type-text", {{"text", "\u65e5\u00e7"}}), Json({{"ok", true}, {"typed", 2}}));
  EXPECT_TRUE(probe->waitFor([](const ProbeState& s) { return s.text == "\u65e5\u00e7"; })) << probe->state().text;
  // The earlier groups keep their layouts; a fifth group is refused.
  EXPECT_EQ(select("de"), Json({{"ok", true}, {"currentId", "de"}}));
  EXPECT_EQ(keyRightOfT(), "z");
  EXPECT_EQ(select("gr"), Json({{"ok", false}, {"currentId", "de"}}));
  EXPECT_EQ(rulesNames(), "\"evdev\", \"pc105\", \"us,de,ru,fr\"");
}

}  // namespace
}  // namespace tarnwick::live
