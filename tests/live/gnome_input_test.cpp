// Input on GNOME through mutter's remote-desktop session: typed text (on
// the layout's keys), shortcuts, clicks at screen coordinates, scrolling
// and a drag, each read back from the probe window's own reports.


#include "companion/platform/gnome/mutter/mutter_events.h"
#include "tests/live/gnome_live.h"

namespace tarnwick::live {
namespace {

using mutter::MutterEvents;
using mutter::MutterSession;

class GnomeInput : public GnomeServicesTest {
 protected:
  static void TearDownTestSuite() {
    delete probe_;
    delete session_;
  }
  // The shared desktop starts with the first test: the session and the
  // probe are made then, and kept for the others.
  void SetUp() override {
    GnomeServicesTest::SetUp();
    if (!session_) session_ = openSession().release();
    ASSERT_TRUE(session_ && session_->ensure()) << "no remote-desktop session";
    if (!probe_) probe_ = startProbe("GNOME input", "org.tarnwick.GnomeInput").release();
    ASSERT_TRUE(probe_) << "the probe window did not come up";
    ASSERT_TRUE(bringToFront(*probe_, *session_));
    ASSERT_TRUE(probe_->reset());
  }

  static tarnwick::Point onScreen(const std::string& widget) { return probe_->onScreen(widget); }
  static void click(MutterEvents& events, tarnwick::Point at, int64_t clickState) {
    EventSource source;
    for (int type : {kCGEventLeftMouseDown, kCGEventLeftMouseUp}) {
      std::optional<Event> e = events.createMouseEvent(source, type, at, 0);
      e->clickState = clickState;
      events.post(kCGHIDEventTap, *e);
    }
  }
  static bool typeText(MutterEvents& events, const std::u16string& text) {
    EventSource source;
    std::optional<Event> down = events.createKeyboardEvent(source, 0, true);
    std::optional<Event> up = events.createKeyboardEvent(source, 0, false);
    down->unicodeString = up->unicodeString = text;
    events.post(kCGHIDEventTap, *down);
    bool delivered = events.lastTextDelivered();
    events.post(kCGHIDEventTap, *up);
    return delivered;
  }
  static void stroke(MutterEvents& events, uint16_t keyCode, uint64_t flags) {
    EventSource source;
    for (bool down : {true, false}) {
      std::optional<Event> e = events.createKeyboardEvent(source, keyCode, down);
      e->flags = down ? flags : 0;
      events.post(kCGHIDEventTap, *e);
    }
  }
  // Waits until the shell's input method has a focused text input: an
  // empty commit changes nothing, and is answered true only then.
  static bool awaitInputMethodFocus() {
    Clock::time_point deadline = deadlineIn();
    while (!shell().commitText("").value_or(false)) {
      if (Clock::now() >= deadline) return false;
      probe_->settle(milliseconds(50));
    }
    return true;
  }
  // The index of the layout in the shell's list, added when missing.
  static std::optional<uint32_t> layoutIndex(const std::string& id) {
    if (!shell().addLayout("xkb", id).value_or(false)) return std::nullopt;
    for (const auto& layout : shell().listLayouts()) {
      if (layout.value("id", "") == id) return layout.value("index", 0u);
    }
    return std::nullopt;
  }

  static MutterSession* session_;
  static GnomeProbe* probe_;
};

MutterSession* GnomeInput::session_ = nullptr;
GnomeProbe* GnomeInput::probe_ = nullptr;

TEST_F(GnomeInput, TypesAsciiAndAccentedTextOnTheLayoutsKeysOrThroughTheInputMethod) {
  std::string layout = "us";
  std::vector<std::string> committed;
  MutterEvents events(*session_, [&] { return layout; }, [&](const std::string& t) {
    committed.push_back(t);
    return shell().commitText(t).value_or(false);
  });
  EXPECT_TRUE(typeText(events, u"Hello, World! ~{}"));
  ASSERT_TRUE(probe_->waitFor([] { return probe_->text == "Hello, World! ~{}"; })) << probe_->text;
  EXPECT_TRUE(committed.empty());

  // No US key types these: they go through the shell's input method, and
  // count as typed exactly when the shell says the text reached the
  // entry's text input. What is reported typed is there, and nothing else.
  ASSERT_TRUE(awaitInputMethodFocus()) << "the input method never had the entry's text input";
  std::string expected = probe_->text;
  const std::pair<std::u16string, std::string> others[] = {{u"\u00e9", "\u00e9"}, {u"\U0001F600", "\U0001F600"}};
  for (const auto& [utf16, utf8] : others) {
    if (typeText(events, utf16)) expected += utf8;
  }
  EXPECT_TRUE(probe_->waitFor([&] { return probe_->text == expected; })) << probe_->text << " against " << expected;
  EXPECT_EQ(expected, "Hello, World! ~{}\u00e9\U0001F600") << "a character was not reported typed";
  EXPECT_EQ(committed, (std::vector<std::string>{"\u00e9", "\U0001F600"}));

  // On a French layout they have keys of their own.
  ASSERT_TRUE(probe_->reset());
  std::optional<uint32_t> french = layoutIndex("fr"), us = layoutIndex("us");
  ASSERT_TRUE(french && us);
  ASSERT_TRUE(shell().selectLayout(*french).value_or(false));
  layout = "fr";
  committed.clear();
  EXPECT_TRUE(typeText(events, u"\u00e9t\u00e9 \u00e0 Paris"));
  bool typed = probe_->waitFor([] { return probe_->text == "\u00e9t\u00e9 \u00e0 Paris"; });
  ASSERT_TRUE(shell().selectLayout(*us).value_or(false));
  EXPECT_TRUE(typed) << probe_->text;
  EXPECT_TRUE(committed.empty());
}

TEST_F(GnomeInput, CommitsThatReachTheShellTogetherAllArrive) {
  // A busy machine can hand the shell several commits at once; a client
  // keeps only the last commit of each batch it is told to apply, so each
  // must be handed over on its own.
  ASSERT_TRUE(awaitInputMethodFocus()) << "the input method never had the entry's text input";
  std::vector<std::optional<bool>> answers = shell().commitTextsAtOnce({"\u00e9", "\u00fc", "\U0001F600"});
  EXPECT_EQ(answers, (std::vector<std::optional<bool>>{true, true, true}));
  EXPECT_TRUE(probe_->waitFor([] { return probe_->text == "\u00e9\u00fc\U0001F600"; })) << probe_->text;
}

TEST_F(GnomeInput, CommandAThenTypingReplacesTheText) {
  ASSERT_TRUE(probe_->reset("old text"));
  MutterEvents events(*session_);
  stroke(events, 0, kCGEventFlagMaskCommand);  // A
  ASSERT_TRUE(probe_->waitFor([] { return probe_->selectionEnd - probe_->selectionStart == 8; }));
  EXPECT_TRUE(typeText(events, u"new"));
  EXPECT_TRUE(probe_->waitFor([] { return probe_->text == "new"; })) << probe_->text;
}

TEST_F(GnomeInput, ClicksLandAtScreenCoordinatesAndCount) {
  MutterEvents events(*session_);
  // A quarter of the entry right of its centre, where SetUp clicked: GTK
  // joins presses into a double click only within a few pixels, so the
  // first press here is a click of its own however soon it follows that one.
  const double offset = probe_->widgets.at("entry")["w"].get<double>() / 4;
  tarnwick::Point at = onScreen("entry");
  at.x += offset;
  probe_->buttons.clear();
  click(events, at, 1);
  click(events, at, 2);
  // The right button, released before the menu it opens takes the pointer.
  EventSource source;
  std::optional<Event> down = events.createMouseEvent(source, kCGEventRightMouseDown, onScreen("scroll"), 1);
  events.post(kCGHIDEventTap, *down);
  events.releaseHeld();
  // GTK reports each press, and a double click right after its second
  // press: a pair that arrives split shows as two single clicks before the
  // right press.
  ASSERT_TRUE(probe_->waitFor([] { return !probe_->buttons.empty() && probe_->buttons.back()["button"] == 3; }))
      << nlohmann::json(probe_->buttons).dump();
  std::vector<std::pair<int, int>> seen;
  for (const nlohmann::json& b : probe_->buttons) seen.emplace_back(b["button"].get<int>(), b["clicks"].get<int>());
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, 1}, {1, 1}, {1, 2}, {3, 1}}))
      << nlohmann::json(probe_->buttons).dump();
  auto [x, y] = probe_->centre("entry");
  EXPECT_NEAR(probe_->buttons[0]["x"].get<double>(), x + offset, 1);
  EXPECT_NEAR(probe_->buttons[0]["y"].get<double>(), y, 1);
}

TEST_F(GnomeInput, ScrollsWhereThePointerIs) {
  MutterEvents events(*session_);
  EventSource source;
  auto scroll = [&](int32_t delta) {
    std::optional<Event> e = events.createScrollWheelEvent(source, kCGScrollEventUnitPixel, 1, delta, 0);
    e->location = onScreen("scroll");
    events.post(kCGHIDEventTap, *e);
  };
  // A negative delta scrolls down. GTK 3 takes a Wayland client's scroll
  // as wheel steps of its own size, so only the direction is checked.
  scroll(-40);
  ASSERT_TRUE(probe_->waitFor([] { return probe_->scroll > 0; }));
  double afterOne = probe_->scroll;
  scroll(-150);
  EXPECT_TRUE(probe_->waitFor([&] { return probe_->scroll > afterOne; })) << probe_->scroll;
  scroll(100000);
  EXPECT_TRUE(probe_->waitFor([] { return probe_->scroll == 0; })) << probe_->scroll;
}

TEST_F(GnomeInput, DragsTheScalesKnob) {
  MutterEvents events(*session_);
  EventSource source;
  tarnwick::Point knob = onScreen("slider");
  std::optional<Event> down = events.createMouseEvent(source, kCGEventLeftMouseDown, knob, 0);
  events.post(kCGHIDEventTap, *down);
  for (int step = 1; step <= 10; ++step) {
    std::optional<Event> drag =
        events.createMouseEvent(source, kCGEventLeftMouseDragged, {knob.x + 30.0 * step, knob.y}, 0);
    events.post(kCGHIDEventTap, *drag);
  }
  std::optional<Event> up = events.createMouseEvent(source, kCGEventLeftMouseUp, {knob.x + 300, knob.y}, 0);
  events.post(kCGHIDEventTap, *up);
  // 300 of the scale's 608 pixels: about half of its 0 to 100.
  ASSERT_TRUE(probe_->waitFor([] { return probe_->value > 30; })) << probe_->value;
  probe_->settle();
  EXPECT_NEAR(probe_->value, 50, 15);
}

}  // namespace
}  // namespace tarnwick::live
