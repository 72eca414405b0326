// Key strokes, typing and the mouse through the built tarnwick-companion on
// a headless sway, read back from a GTK probe window running as a Wayland
// client.

#include <thread>

#include "tests/live/harness/live_test.h"

namespace tarnwick::live {
namespace {

// Modifier bits as GDK reports them in a key event's state.
constexpr int64_t kShiftBit = 0x1, kControlBit = 0x4, kAltBit = 0x8, kSuperBit = 0x40;

// rfind from position 0 tests the start alone, so "Shift_" matches both Shift_L and Shift_R.
bool modifierKeyval(const std::string& keyval) {
  for (const char* m : {"Shift_", "Control_", "Alt_", "Meta_", "Super_", "ISO_Level3_"})
    if (keyval.rfind(m, 0) == 0) return true;
  return false;
}

// Held modifiers are reported as presses too and come before the key itself, so they are skipped;
// null means nothing else has arrived yet. The pointer is into s.keys and is good while that
// vector stays unchanged.
const KeyPress* firstKeyOtherThanModifiers(const ProbeState& s) {
  for (const KeyPress& k : s.keys)
    if (!modifierKeyval(k.keyval)) return &k;
  return nullptr;
}

// One probe window and one companion per test.
class SwayInput : public SwayLiveTest {
 protected:
  void SetUp() override {
    SwayLiveTest::SetUp();
    if (HasFatalFailure()) return;
    probe = startProbe("Sway input probe", "org.example.SwayInputProbe");
    ASSERT_TRUE(probe->ready());
    companion = startCompanion();
    // The headless seat has a pointer only through the companion's virtual
    // pointer: until the probe has bound it, pointer events reach nobody.
    ASSERT_TRUE(probe->waitFor([](const ProbeState& s) { return s.pointer && s.keyboard; }))
        << "the probe never had the seat's pointer and keyboard: pointer " << probe->state().pointer << ", keyboard "
        << probe->state().keyboard;
  }
  void TearDown() override {
    if (!probe) return;
    expectCleanExit(*companion);
    probe->end();
  }

  Json typeText(const std::string& text) { return companion->call("type-text", {{"text", text}, {"interCharDelayMs", 20}}); }

  std::unique_ptr<Probe> probe;
  std::unique_ptr<CompanionSession> companion;
};

TEST_F(SwayInput, TypesTextOfEveryScriptIntoAnEntry) {
  struct Case {
    std::string text;
    // Counted in code points, not bytes or UTF-16 units: the two emoji count as 2, though they
    // take 8 bytes in UTF-8 and 4 units in UTF-16.
    int64_t characters;
  } cases[] = {
      {"Hello, World! 123 ~`{}|", 23},
      {"d\u00e9j\u00e0 vu \u00fcber", 12},
      {"\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8", 8},
      {"\U0001F600\U0001F44D", 2},
      {"a\u65e5\U0001F600\u00e9Z", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(probe->reset());
    EXPECT_EQ(typeText(c.text), Json({{"ok", true}, {"typed", c.characters}}));
    // The reply may come before GTK has handled the last key, so the text is waited for rather
    // than read once.
    EXPECT_TRUE(probe->waitFor([&](const ProbeState& s) { return s.text == c.text; }))
        << "the entry holds \"" << probe->state().text << "\"";
  }
}

TEST_F(SwayInput, CommandASelectsAllSoThatTypingReplacesTheText) {
  // Characters that need spare keys first: shortcuts must still work after.
  ASSERT_TRUE(probe->reset());
  typeText("\u00e9\u65e5");
  // These characters must have arrived before the next reset, or a late one could end up in the
  // old text.
  ASSERT_TRUE(probe->waitFor([](const ProbeState& s) { return s.text == "\u00e9\u65e5"; })) << probe->state().text;
  const std::string old = "old words here";
  ASSERT_TRUE(probe->reset(old));
  EXPECT_EQ(companion->call("press-key", {{"keyCode", 0}, {"modifiers", {"cmd"}}}), Json({{"ok", true}}));
  // Typing has to wait for the selection: without one, the new text would be added to the old
  // words instead of replacing them.
  EXPECT_TRUE(probe->waitFor([&](const ProbeState& s) { return s.selected() == old; }))
      << "selected \"" << probe->state().selected() << "\"";
  typeText("new \u00fc");
  EXPECT_TRUE(probe->waitFor([](const ProbeState& s) { return s.text == "new \u00fc"; }))
      << "the entry holds \"" << probe->state().text << "\"";
  // Backspace must take the last letter as one character, though it is two bytes in UTF-8.
  EXPECT_EQ(companion->call("press-key", {{"key", "backspace"}}), Json({{"ok", true}}));
  EXPECT_TRUE(probe->waitFor([](const ProbeState& s) { return s.text == "new "; }))
      << "the entry holds \"" << probe->state().text << "\"";
}

TEST_F(SwayInput, KeyCodesReachTheAppAsTheSamePhysicalKeysWithTheirModifiers) {
  struct Case {
    int keyCode;
    std::vector<std::string> modifiers;
    std::string keyval;
    // The bits the key event must carry. cmd arrives as Control, so "CMD" with "Shift" gives 0x4 |
    // 0x1 = 0x5; that case also shows that the names match in any letter case.
    int64_t mask;
  } cases[] = {
      {0, {}, "a", 0},
      {18, {}, "1", 0},
      {36, {}, "Return", 0},
      {48, {}, "Tab", 0},
      {53, {}, "Escape", 0},
      {122, {}, "F1", 0},
      {123, {}, "Left", 0},
      {117, {}, "Delete", 0},
      {0, {"shift"}, "A", kShiftBit},
      {0, {"cmd"}, "a", kControlBit},
      {0, {"alt"}, "a", kAltBit},
      {0, {"CMD", "Shift"}, "A", kControlBit | kShiftBit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "keyCode " << c.keyCode << " with " << Json(c.modifiers).dump());
    // The check takes the first key in the list, so one left from the previous case would be
    // mistaken for this one's.
    ASSERT_TRUE(probe->reset());
    EXPECT_EQ(companion->call("press-key", {{"keyCode", c.keyCode}, {"modifiers", c.modifiers}}), Json({{"ok", true}}));
    ASSERT_TRUE(probe->waitFor([](const ProbeState& s) { return firstKeyOtherThanModifiers(s) != nullptr; }))
        << "no key reached the probe";
    const KeyPress& key = *firstKeyOtherThanModifiers(probe->state());
    EXPECT_EQ(key.keyval, c.keyval);
    // Other state bits, such as those of lock keys, are masked out: 0x15 & 0x4d leaves 0x5.
    EXPECT_EQ(key.state & (kShiftBit | kControlBit | kAltBit | kSuperBit), c.mask);
  }
  // Nothing stays held: a plain key afterwards arrives without modifiers.
  ASSERT_TRUE(probe->reset());
  EXPECT_EQ(companion->call("press-key", {{"keyCode", 11}}), Json({{"ok", true}}));
  ASSERT_TRUE(probe->waitFor([](const ProbeState& s) { return firstKeyOtherThanModifiers(s) != nullptr; }));
  EXPECT_EQ(firstKeyOtherThanModifiers(probe->state())->state & (kShiftBit | kControlBit | kAltBit), 0);
}

TEST_F(SwayInput, AClickLandsOnTheEntryAtItsScreenPosition) {
  ASSERT_TRUE(probe->reset());
  Rect button = probe->state().widgets.at("entry");
  EXPECT_EQ(companion->call("click", {{"x", button.x + button.w / 2}, {"y", button.y + button.h / 2}}),
            Json({{"ok", true}}));
  EXPECT_TRUE(probe->waitFor([](const ProbeState& s) { return !s.clicks.empty(); })) << "no press reached the probe";
  EXPECT_EQ(probe->state().clicks, std::vector<int64_t>{1});
}

TEST_F(SwayInput, DraggingTheSliderMovesTheScale) {
  ASSERT_TRUE(probe->reset());
  Rect slider = probe->state().widgets.at("slider"), scale = probe->state().widgets.at("scale");
  double fromX = slider.x + slider.w / 2.0, y = slider.y + slider.h / 2.0;
  // The drag ends half the scale's width past its right end, so the value must stop at the maximum
  // whatever the slider's width: with x 100 and w 200 it goes to 400, while the scale ends at 300.
  Json params = {{"fromX", fromX}, {"fromY", y}, {"toX", scale.x + scale.w * 1.5}, {"toY", y}, {"durationMs", 300}};
  EXPECT_EQ(companion->call("drag", params), Json({{"ok", true}}));
  EXPECT_TRUE(probe->waitFor([](const ProbeState& s) { return s.value == 100; })) << "the scale is at " << probe->state().value;
}

TEST_F(SwayInput, ScrollingMovesTheViewDownAndBackUp) {
  ASSERT_TRUE(probe->reset());
  Rect view = probe->state().widgets.at("scroll");
  Json at = {{"x", view.x + view.w / 2}, {"y", view.y + view.h / 2}};
  auto scroll = [&](int deltaY) {
    Json params = at;
    params["deltaY"] = deltaY;
    EXPECT_EQ(companion->call("scroll", params), Json({{"ok", true}}));
  };
  // A negative delta scrolls down.
  scroll(-40);
  ASSERT_TRUE(probe->waitFor([](const ProbeState& s) { return s.scroll > 0; })) << probe->state().scroll;
  // The second scroll is measured against this position, not 0, so a view that moved once and then
  // stuck would fail.
  double afterOne = probe->state().scroll;
  scroll(-150);
  EXPECT_TRUE(probe->waitFor([&](const ProbeState& s) { return s.scroll > afterOne; })) << probe->state().scroll;
  // Far more than the 190 scrolled down in all, so the view has to stop at the top.
  scroll(100000);
  EXPECT_TRUE(probe->waitFor([](const ProbeState& s) { return s.scroll == 0; })) << probe->state().scroll;
}

TEST_F(SwayInput, LayoutsAreTheCompanionsOwnAndKeysFollowTheSelectedOne) {
  EXPECT_EQ(companion->call("input-source")["id"], "us");
  Json enabled = companion->call("select-input-source", {{"id", "de"}});
  EXPECT_EQ(enabled["currentId"], "de") << enabled.dump();
  // The key of Z on a US keyboard types y under the German layout.
  ASSERT_TRUE(probe->reset());
  EXPECT_EQ(companion->call("press-key", {{"keyCode", 6}}), Json({{"ok", true}}));
  EXPECT_TRUE(probe->waitFor([](const ProbeState& s) { return s.text == "y"; })) << probe->state().text;
  // Text a US keyboard types goes as its key strokes, which follow the
  // layout; other characters arrive as they are.
  ASSERT_TRUE(probe->reset());
  typeText("zy\u00e9");
  EXPECT_TRUE(probe->waitFor([](const ProbeState& s) { return s.text == "yz\u00e9"; })) << probe->state().text;
  Json ascii = companion->call("ensure-ascii-input");
  EXPECT_EQ(ascii["currentId"], "us") << ascii.dump();
  ASSERT_TRUE(probe->reset());
  // The same key as under the German layout now gives z, which shows that the switch reached the
  // keys and not just the reply.
  EXPECT_EQ(companion->call("press-key", {{"keyCode", 6}}), Json({{"ok", true}}));
  EXPECT_TRUE(probe->waitFor([](const ProbeState& s) { return s.text == "z"; })) << probe->state().text;
}

TEST_F(SwayInput, OddInputGetsAClearAnswerAndTheCompanionTypesOn) {
  ASSERT_TRUE(probe->reset());
  // A private-use character and the last code point of Unicode. Whether they can be typed is left
  // open, so just the form of the reply is checked.
  Json typed = typeText("\ue000\U0010FFFF");
  EXPECT_TRUE(typed.is_object() && typed["ok"].is_boolean() && typed["typed"].is_number_integer()) << typed.dump();
  // Whatever the odd characters left in the entry is selected and then overwritten, so the final
  // text must be exactly "ok" in either case.
  EXPECT_EQ(companion->call("press-key", {{"keyCode", 0}, {"modifiers", {"cmd"}}}), Json({{"ok", true}}));
  EXPECT_EQ(typeText("ok"), Json({{"ok", true}, {"typed", 2}}));
  EXPECT_TRUE(probe->waitFor([](const ProbeState& s) { return s.text == "ok"; })) << probe->state().text;
  // Both points lie far outside the output. The click may be accepted or refused, but it must be
  // answered.
  for (Json at : {Json{{"x", -100000}, {"y", -100000}}, Json{{"x", 5e6}, {"y", 5e6}}}) {
    SCOPED_TRACE(at.dump());
    Json reply = companion->call("click", at);
    EXPECT_TRUE(reply.is_object() && reply["ok"].is_boolean()) << reply.dump();
  }
}

}  // namespace
}  // namespace tarnwick::live
