#include "companion/input/typing.h"

#include <gtest/gtest.h>

#include "companion/testing/input_trace.h"

namespace tarnwick {
namespace {

using testing::load;
using testing::totalWaitMicros;
using testing::trace;
using Lines = std::vector<std::string>;

struct Typed {
  TypeResult result;
  Lines events;
};

// The trace is copied out while the desktop is alive, since d and its log are gone once this
// returns.
Typed typeOn(const Json& scene, std::string_view text, int64_t delayMs = 30) {
  auto d = load(scene);
  Platform p = d->platform();
  TypeResult result = typeText(p, text, delayMs);
  return {result, trace(*d)};
}

// Shift is a key stroke of its own around the shifted character: 4000 before the key, 8000 of hold
// and 4000 after it make 16000 microseconds for H, against 8000 for i. Its release carries flags
// 0x0, while the key inside carries 0x20000.
TEST(TypeText, SendsKeysWithShiftAroundShiftedCharacters) {
  Typed t = typeOn(Json::object(), "Hi!");
  EXPECT_TRUE(t.result.ok);
  EXPECT_EQ(t.result.typed, 3);
  EXPECT_EQ(t.events, (Lines{
                          "down 56 0x20000", "sleep 4000", "down 4 0x20000", "sleep 8000", "up 4 0x20000",
                          "sleep 4000", "up 56 0x0", "sleep 30000",                     // H
                          "down 34 0x0", "sleep 8000", "up 34 0x0", "sleep 30000",      // i
                          "down 56 0x20000", "sleep 4000", "down 18 0x20000", "sleep 8000", "up 18 0x20000",
                          "sleep 4000", "up 56 0x0", "sleep 30000",                     // !
                      }));
}

TEST(TypeText, SendsReturnTabAndTextEvents) {
  // What counts is the user-perceived character: "\r\n" is one Return, and e with a combining
  // accent is one event holding both UTF-16 units, 101 and 769. The emoji lies outside the 16-bit
  // range and travels as a surrogate pair.
  struct Case {
    const char* text;
    int64_t typed;
    Lines events;
  } cases[] = {
      {"", 0, {}},
      {"\r\n", 1, {"down 36 0x0", "sleep 8000", "up 36 0x0", "sleep 30000"}},
      {"\n", 1, {"down 36 0x0", "sleep 8000", "up 36 0x0", "sleep 30000"}},
      {"\t", 1, {"down 48 0x0", "sleep 8000", "up 48 0x0", "sleep 30000"}},
      {"\xCD\xBE", 1, {"down 41 0x0", "sleep 8000", "up 41 0x0", "sleep 30000"}},  // Greek question mark
      {"\xC3\xA9", 1, {"down 0 0x0 [233]", "sleep 8000", "up 0 0x0 [233]", "sleep 30000"}},
      {"\xF0\x9F\x98\x80", 1, {"down 0 0x0 [55357,56832]", "sleep 8000", "up 0 0x0 [55357,56832]", "sleep 30000"}},
      {"e\xCC\x81", 1, {"down 0 0x0 [101,769]", "sleep 8000", "up 0 0x0 [101,769]", "sleep 30000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Typed t = typeOn(Json::object(), c.text);
    EXPECT_TRUE(t.result.ok);
    EXPECT_EQ(t.result.typed, c.typed);
    EXPECT_EQ(t.events, c.events);
  }
}

TEST(TypeText, ClampsThePauseBetweenCharacters) {
  // Delays are in milliseconds, the trace in microseconds: 0 and -5 are raised to 20, 1000 is
  // lowered to 40.
  const std::pair<int64_t, std::string> cases[] = {
      {0, "sleep 20000"}, {20, "sleep 20000"}, {35, "sleep 35000"}, {40, "sleep 40000"}, {1000, "sleep 40000"},
      {-5, "sleep 20000"}};
  for (const auto& [delay, pause] : cases) {
    SCOPED_TRACE(delay);
    // The pause also follows the last character, so it is the final entry.
    EXPECT_EQ(typeOn(Json::object(), "a", delay).events.back(), pause);
  }
}

TEST(TypeText, StopsAtTheFirstFailureAndStillReleasesShift) {
  // Four creations: "a" goes out, then only the shift pair of "B" can be made.
  Typed t = typeOn({{"eventCreationsBeforeFailure", 4}}, "aBc");
  EXPECT_FALSE(t.result.ok);
  EXPECT_EQ(t.result.typed, 1);
  // The release of Shift must be created before the letter's own events. Otherwise the fourth
  // creation would go to the letter and Shift would stay down. The missing 8000 hold shows that no
  // letter key was pressed.
  EXPECT_EQ(t.events, (Lines{"down 0 0x0", "sleep 8000", "up 0 0x0", "sleep 30000", "down 56 0x20000", "sleep 4000",
                             "sleep 4000", "up 56 0x0"}));

  Typed none = typeOn({{"eventSource", false}}, "abc");
  EXPECT_FALSE(none.result.ok);
  EXPECT_EQ(none.result.typed, 0);
  EXPECT_TRUE(none.events.empty());

  // The single creation covers the key-down only. Nothing is posted, so both events of a stroke
  // have to exist before the first one goes out.
  Typed textFails = typeOn({{"eventCreationsBeforeFailure", 1}}, "\xC3\xA9");
  EXPECT_FALSE(textFails.result.ok);
  EXPECT_TRUE(textFails.events.empty());
}

TEST(TypeText, CountsOnlyCharactersWhoseEventsTheDesktopTook) {
  // Three events arrive: "a" and the key-down of "b"; the desktop is lost
  // before "b" is released, so "b" is not typed and nothing after it is sent.
  Typed t = typeOn({{"eventsTakenBeforeLoss", 3}}, "abc");
  EXPECT_FALSE(t.result.ok);
  EXPECT_EQ(t.result.typed, 1);
  EXPECT_EQ(t.events, (Lines{"down 0 0x0", "sleep 8000", "up 0 0x0", "sleep 30000", "down 11 0x0", "sleep 8000"}));

  // Lost before anything arrived: a text event too is not typed.
  Typed text = typeOn({{"eventsTakenBeforeLoss", 0}}, "\xC3\xA9");
  EXPECT_FALSE(text.result.ok);
  EXPECT_EQ(text.result.typed, 0);
}

// The simulated events, except that no text-carrying event reaches the
// desktop (as on one whose layout lacks the character and whose input
// method has no focused text field).
class TextRefusingEvents : public Events {
 public:
  explicit TextRefusingEvents(Events& inner) : inner_(inner) {}
  std::shared_ptr<EventSource> createSource(int stateId) override { return inner_.createSource(stateId); }
  std::optional<Event> createKeyboardEvent(const EventSource& s, uint16_t code, bool down) override {
    return inner_.createKeyboardEvent(s, code, down);
  }
  std::optional<Event> createMouseEvent(const EventSource& s, int type, Point at, int button) override {
    return inner_.createMouseEvent(s, type, at, button);
  }
  std::optional<Event> createScrollWheelEvent(const EventSource& s, int units, int count, int32_t w1, int32_t w2) override {
    return inner_.createScrollWheelEvent(s, units, count, w1, w2);
  }
  // The event is forwarded first, so that it still shows in the trace. Only a key-down sets the
  // verdict; the key-up that follows leaves it as it was.
  void post(int tap, const Event& event) override {
    inner_.post(tap, event);
    if (event.type == kCGEventKeyDown) delivered_ = event.unicodeString.empty();
  }
  bool lastTextDelivered() const override { return delivered_; }
  double secondsSinceLastEventType(int stateId, int type) override { return inner_.secondsSinceLastEventType(stateId, type); }

 private:
  // Not owned: the wrapped events must outlive this object.
  Events& inner_;
  bool delivered_ = true;
};

TEST(TypeText, TextTheDesktopCouldNotTypeIsNotCountedAndStopsTheRun) {
  auto d = load();
  Platform sim = d->platform();
  TextRefusingEvents events(sim.events);
  // Only the events are replaced. Clock and log remain those of the simulated desktop, so trace
  // still sees the whole run.
  Platform p{sim.ax, events, sim.windowServer, sim.workspace, sim.pasteboard, sim.inputSources, sim.capture, sim.clock,
             sim.process};
  // The literal is split before "b" because b is a hex digit and would otherwise be read as part
  // of the \xA9 escape.
  TypeResult result = typeText(p, "a\xC3\xA9" "b");
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.typed, 1);
  // The text's key-up still goes out; nothing after it.
  EXPECT_EQ(trace(*d), (Lines{"down 0 0x0", "sleep 8000", "up 0 0x0", "sleep 30000", "down 0 0x0 [233]", "sleep 8000",
                              "up 0 0x0 [233]"}));
}

// Typing adds no time of its own: the whole run waits exactly the holds and
// pauses, and every character of a kind costs the same platform calls.
TEST(TypeText, WaitsOnlyItsHoldsAndPausesWithConstantCallsPerCharacter) {
  // The 16000 for "A" is 4000 + 8000 + 4000 with Shift. The 25 ms delay lies inside the clamp
  // range and is used unchanged.
  const struct {
    const char* character;
    uint64_t waitMicros;  // holds + pause
  } kinds[] = {{"a", 8000 + 25000}, {"A", 16000 + 25000}, {"\xC3\xA9", 8000 + 25000}};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.character);
    std::map<std::string, uint64_t> callsFor[2];
    for (int n : {10, 200}) {
      std::string text;
      for (int i = 0; i < n; ++i) text += kind.character;
      auto d = load();
      Platform p = d->platform();
      EXPECT_EQ(typeText(p, text, 25).typed, n);
      EXPECT_EQ(totalWaitMicros(*d), n * kind.waitMicros);
      // The clock shows the same figure as the summed waits, so no time passed outside them.
      EXPECT_EQ(static_cast<uint64_t>(d->nowMicros()), n * kind.waitMicros);
      // Index 0 holds the calls for 10 characters, index 1 those for 200.
      callsFor[n == 200] = d->calls();
    }
    // One source for the whole text; everything else grows by the same
    // amount for every character.
    EXPECT_EQ(callsFor[0].at("createSource"), 1u);
    EXPECT_EQ(callsFor[1].at("createSource"), 1u);
    for (const auto& [op, count] : callsFor[1]) {
      if (op == "createSource") continue;
      // Cross-multiplying tests exact proportion without division. A single extra call per run
      // would show: 201 * 10 is not 11 * 200.
      EXPECT_EQ(count * 10, callsFor[0].at(op) * 200) << op;
    }
  }
}

}  // namespace
}  // namespace tarnwick
