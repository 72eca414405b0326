// Key strokes, typing and the mouse through the built tarnwick-companion on
// a private desktop, read back from a GTK probe window and from the X
// server's own keyboard and pointer state.

#include <algorithm>
#include <thread>
#include <tuple>

#include "tests/live/harness/live_test.h"

namespace tarnwick::live {
namespace {

// X modifier bits as GDK reports them in a key event's state.
constexpr int64_t kShift = 0x1, kControl = 0x4, kMod1 = 0x8, kMod4 = 0x40;

bool isModifierKey(const std::string& keyval) {
  for (const char* m : {"Shift_", "Control_", "Alt_", "Meta_", "Super_", "ISO_Level3_"})
    if (keyval.rfind(m, 0) == 0) return true;
  return false;
}

// The first key press that is not a modifier key, if any came.
const KeyPress* firstPlainKey(const ProbeState& s) {
  for (const KeyPress& k : s.keys)
    if (!isModifierKey(k.keyval)) return &k;
  return nullptr;
}

std::string trimmed(const std::string& s) {
  size_t from = s.find_first_not_of(' '), to = s.find_last_not_of(' ');
  return from == std::string::npos ? "" : s.substr(from, to - from + 1);
}

std::string heldReport(XObserver& x) {
  std::string report = "keys held:";
  for (int k : x.heldKeys()) report += " " + std::to_string(k);
  report += "; buttons held:";
  for (int b : x.heldButtons()) report += " " + std::to_string(b);
  return report;
}

// One probe window and one companion per test; after each test the X server
// must hold no key and no button.
class LiveInput : public LiveTest {
 protected:
  void SetUp() override {
    LiveTest::SetUp();
    if (HasFatalFailure()) return;
    probe = startProbe("Live input probe", "org.example.LiveInputProbe");
    ASSERT_TRUE(probe->ready());
    companion = startCompanion();
  }
  void TearDown() override {
    if (!probe) return;
    EXPECT_TRUE(observer().awaitNothingHeld()) << heldReport(observer());
    expectCleanExit(*companion);
    probe->end();
  }

  Json typeText(const std::string& text) { return companion->call("type-text", {{"text", text}, {"interCharDelayMs", 20}}); }

  std::unique_ptr<Probe> probe;
  std::unique_ptr<CompanionSession> companion;
};

TEST_F(LiveInput, TypesTextOfEveryScriptIntoAnEntry) {
  struct Case {
    std::string text;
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
    EXPECT_TRUE(probe->waitFor([&](const ProbeState& s) { return s.text == c.text; }))
        << "the entry holds \"" << probe->state().text << "\"";
  }
}

TEST_F(LiveInput, CommandASelectsAllSoThatTypingReplacesTheText) {
  const std::string old = "old words here";
  ASSERT_TRUE(probe->reset(old));
  EXPECT_EQ(companion->call("press-key", {{"keyCode", 0}, {"modifiers", {"cmd"}}}), Json({{"ok", true}}));
  EXPECT_TRUE(probe->waitFor([&](const ProbeState& s) { return s.selected() == old; }))
      << "selected \"" << probe->state().selected() << "\"";
  typeText("new");
  EXPECT_TRUE(probe->waitFor([](const ProbeState& s) { return s.text == "new"; }))
      << "the entry holds \"" << probe->state().text << "\"";
}

TEST_F(LiveInput, ClickCountsPlaceTheCursorSelectAWordOrTheLine) {
  const std::string text = "alpha beta gamma";
  // Each case clicks its own word and waits out GTK's multi-press window
  // (400 ms) first: GTK's entry counts a press in that window into the next
  // case's presses and then selects nothing.
  struct Case {
    int clickCount;
    size_t boundary;       // the click lands just right of this boundary
    std::string selected;  // without surrounding blanks
  } cases[] = {{1, 2, ""}, {2, 7, "beta"}, {3, 13, text}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clickCount);
    std::this_thread::sleep_for(milliseconds(600));
    ASSERT_TRUE(probe->reset(text));
    ASSERT_EQ(probe->state().charX.size(), text.size() + 1);
    double x = probe->state().charX[c.boundary] + 1, y = probe->state().textY;
    EXPECT_EQ(companion->call("click", {{"x", x}, {"y", y}, {"clickCount", c.clickCount}}), Json({{"ok", true}}));
    EXPECT_TRUE(probe->waitFor([&](const ProbeState& s) {
      return !s.clicks.empty() && s.clicks.back() == c.clickCount && trimmed(s.selected()) == c.selected &&
             (c.clickCount != 1 || s.selectionStart == static_cast<int64_t>(c.boundary));
    })) << "selected \"" << probe->state().selected() << "\" from " << probe->state().selectionStart
        << " after presses counted " << Json(probe->state().clicks).dump();
  }
}

TEST_F(LiveInput, DraggingTheSliderMovesTheScale) {
  struct Case {
    double toFraction;  // of the scale's width, from its left edge
    double low, high;   // the value reached lies in [low, high]
  } cases[] = {{0.75, 50, 99}, {1.5, 100, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toFraction);
    ASSERT_TRUE(probe->reset());
    Rect slider = probe->state().widgets.at("slider"), scale = probe->state().widgets.at("scale");
    double fromX = slider.x + slider.w / 2.0, y = slider.y + slider.h / 2.0;
    Json params = {{"fromX", fromX}, {"fromY", y}, {"toX", scale.x + scale.w * c.toFraction}, {"toY", y},
                   {"durationMs", 300}};
    EXPECT_EQ(companion->call("drag", params), Json({{"ok", true}}));
    EXPECT_TRUE(probe->waitFor([&](const ProbeState& s) { return s.value >= c.low && s.value <= c.high; }))
        << "the scale is at " << probe->state().value;
    EXPECT_TRUE(observer().awaitNothingHeld()) << heldReport(observer());
  }
}

TEST_F(LiveInput, ScrollingMovesTheViewDownAndBackUp) {
  ASSERT_TRUE(probe->reset());
  Rect view = probe->state().widgets.at("scroll");
  Json at = {{"x", view.x + view.w / 2}, {"y", view.y + view.h / 2}};
  auto scroll = [&](int deltaY) {
    Json params = at;
    params["deltaY"] = deltaY;
    EXPECT_EQ(companion->call("scroll", params), Json({{"ok", true}}));
  };
  // A negative delta scrolls down; any delta makes at least one wheel click.
  scroll(-1);
  ASSERT_TRUE(probe->waitFor([](const ProbeState& s) { return s.scroll > 0; })) << probe->state().scroll;
  double afterOne = probe->state().scroll;
  scroll(-150);
  EXPECT_TRUE(probe->waitFor([&](const ProbeState& s) { return s.scroll > afterOne; })) << probe->state().scroll;
  scroll(1000);
  EXPECT_TRUE(probe->waitFor([](const ProbeState& s) { return s.scroll == 0; })) << probe->state().scroll;
}

TEST_F(LiveInput, KeyCodesReachTheAppAsTheSamePhysicalKeysWithTheirModifiers) {
  struct Case {
    int keyCode;
    std::vector<std::string> modifiers;
    std::string keyval;
    int64_t mask;
  } cases[] = {
      {0, {}, "a", 0},
      {11, {}, "b", 0},
      {18, {}, "1", 0},
      {49, {}, "space", 0},
      {36, {}, "Return", 0},
      {48, {}, "Tab", 0},
      {51, {}, "BackSpace", 0},
      {53, {}, "Escape", 0},
      {122, {}, "F1", 0},
      {111, {}, "F12", 0},
      {123, {}, "Left", 0},
      {124, {}, "Right", 0},
      {125, {}, "Down", 0},
      {126, {}, "Up", 0},
      {115, {}, "Home", 0},
      {119, {}, "End", 0},
      {116, {}, "Page_Up", 0},
      {121, {}, "Page_Down", 0},
      {117, {}, "Delete", 0},
      {76, {}, "KP_Enter", 0},
      {0, {"shift"}, "A", kShift},
      {0, {"cmd"}, "a", kControl},
      {0, {"ctrl"}, "a", kControl},
      {0, {"alt"}, "a", kMod1},
      {0, {"option"}, "a", kMod1},
      {0, {"CMD", "Shift"}, "A", kControl | kShift},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "keyCode " << c.keyCode << " with " << Json(c.modifiers).dump());
    ASSERT_TRUE(probe->reset());
    EXPECT_EQ(companion->call("press-key", {{"keyCode", c.keyCode}, {"modifiers", c.modifiers}}), Json({{"ok", true}}));
    ASSERT_TRUE(probe->waitFor([](const ProbeState& s) { return firstPlainKey(s) != nullptr; }))
        << "no key reached the probe";
    const KeyPress& key = *firstPlainKey(probe->state());
    EXPECT_EQ(key.keyval, c.keyval);
    EXPECT_EQ(key.state & (kShift | kControl | kMod1 | kMod4), c.mask);
    EXPECT_TRUE(observer().awaitNothingHeld()) << heldReport(observer());
  }
}

TEST_F(LiveInput, OddInputGetsAClearAnswerAndLeavesNothingHeld) {
  ASSERT_TRUE(probe->reset());
  // Code points that no keyboard has: a private-use one and the last one.
  Json typed = typeText("\ue000\U0010FFFF");
  EXPECT_TRUE(typed.is_object() && typed["ok"].is_boolean() && typed["typed"].is_number_integer()) << typed.dump();
  EXPECT_TRUE(observer().awaitNothingHeld()) << heldReport(observer());
  // The companion still types afterwards, into the same entry.
  EXPECT_EQ(typeText("ok"), Json({{"ok", true}, {"typed", 2}}));
  EXPECT_TRUE(probe->waitFor([](const ProbeState& s) { return s.text.size() >= 2 && s.text.substr(s.text.size() - 2) == "ok"; }))
      << "the entry holds \"" << probe->state().text << "\"";

  // Far outside the screen, on both sides.
  for (Json at : {Json{{"x", -100000}, {"y", -100000}}, Json{{"x", 5e6}, {"y", 5e6}}}) {
    SCOPED_TRACE(at.dump());
    Json reply = companion->call("click", at);
    EXPECT_TRUE(reply.is_object() && reply["ok"].is_boolean()) << reply.dump();
    EXPECT_TRUE(observer().awaitNothingHeld()) << heldReport(observer());
  }
  // The connection to the display survived all of it.
  Json windows = companion->call("list-windows");
  EXPECT_TRUE(std::any_of(windows.begin(), windows.end(),
                          [&](const Json& w) { return w.value("windowId", uint32_t{0}) == probe->window(); }))
      << windows.dump();
}

// Input counts as done only once the X server has handled it. The first
// request after the server's end has seen no failure yet: its requests go
// into a socket nobody reads, and it must not be told they arrived.
TEST(XServerLoss, InputSentAfterTheServerEndedIsNotReportedDone) {
  const std::tuple<std::string, Json, Json> requests[] = {
      {"type-text", {{"text", "x"}}, {{"ok", false}, {"typed", 0}}},
      {"scroll", {{"x", 100}, {"y", 100}, {"deltaY", -50}}, {{"ok", false}}},
  };
  for (const auto& [method, params, expected] : requests) {
    SCOPED_TRACE(method);
    LiveDesktop doomed;
    std::string reason;
    ASSERT_TRUE(doomed.start(reason)) << "the desktop did not start: " << reason;
    CompanionSession lost(doomed.env());
    ASSERT_EQ(lost.call("input-source").value("id", ""), "us") << "the companion does not serve the display";
    ASSERT_TRUE(doomed.killXServer());
    EXPECT_EQ(lost.call(method, params), expected);
    lost.finish();
    doomed.stop();
  }
}

}  // namespace
}  // namespace tarnwick::live
