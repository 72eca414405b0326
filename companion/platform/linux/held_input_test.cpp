#include "companion/platform/linux/held_input.h"

#include <gtest/gtest.h>

namespace tarnwick::linux {
namespace {

// Virtual key codes of the keys used here.
constexpr uint16_t kA = 0, kShift = 56, kFunction = 63;
// Their XKB keycodes, and those of the modifier keys flags press.
constexpr uint32_t kXkbA = 38, kXkbShift = 50, kXkbControl = 37, kXkbAlt = 64;

Event key(uint16_t keyCode, bool down, uint64_t flags = 0) {
  Event event = keyboardEvent(keyCode, down);
  event.flags = flags;
  return event;
}

// A held-input record with what it sent, in order.
struct Recorded {
  HeldInput held{KeyNumbering::Xkb};
  std::vector<KeyChange> sent;
  HeldInput::Send send = [this](uint32_t code, bool down) { sent.push_back({code, down}); };
};

TEST(FlagChanges, PressAndReleaseOnlyWhatKeysDoNotGive) {
  const struct {
    const char* name;
    uint64_t flags;
    uint32_t pressing;
    std::vector<uint32_t> held, forFlags;
    std::vector<KeyChange> changes;
  } cases[] = {
      {"command is control", kCGEventFlagMaskCommand, 30, {}, {}, {{kEvdevLeftControl, true}}},
      {"all three", kCGEventFlagMaskShift | kCGEventFlagMaskControl | kCGEventFlagMaskAlternate, 30, {}, {},
       {{kEvdevLeftShift, true}, {kEvdevLeftControl, true}, {kEvdevLeftAlt, true}}},
      {"the key itself is shift", kCGEventFlagMaskShift, 54, {}, {}, {}},
      {"a held right alt gives alt", kCGEventFlagMaskAlternate, 30, {100}, {}, {}},
      {"already pressed for flags", kCGEventFlagMaskShift, 30, {}, {kEvdevLeftShift}, {}},
      {"no longer wanted", 0, 0, {}, {kEvdevLeftShift, kEvdevLeftAlt}, {{kEvdevLeftShift, false}, {kEvdevLeftAlt, false}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(flagChanges(c.flags, c.pressing, c.held, c.forFlags, KeyNumbering::Evdev), c.changes) << c.name;
  }
}


TEST(HeldInput, FlagsWrapTheKeyAndALetGoKeyHoldsNothing) {
  Recorded r;
  r.held.key(key(kA, true, kCGEventFlagMaskShift | kCGEventFlagMaskCommand), r.send);
  r.held.key(key(kA, false), r.send);
  const std::vector<KeyChange> want = {{kXkbShift, true}, {kXkbControl, true}, {kXkbA, true},
                                       {kXkbA, false},    {kXkbShift, false},  {kXkbControl, false}};
  EXPECT_EQ(r.sent, want);
  EXPECT_FALSE(r.held.holdsAny());
  // A code no PC keyboard has sends nothing.
  r.held.key(key(kFunction, true), r.send);
  EXPECT_EQ(r.sent.size(), want.size());
}

TEST(HeldInput, AHeldModifierKeyGivesItsFlag) {
  Recorded r;
  r.held.key(key(kShift, true), r.send);
  r.held.key(key(kA, true, kCGEventFlagMaskShift | kCGEventFlagMaskAlternate), r.send);
  EXPECT_EQ(r.sent, (std::vector<KeyChange>{{kXkbShift, true}, {kXkbAlt, true}, {kXkbA, true}}));
  r.sent.clear();
  // Text typed next must not carry the request's modifiers.
  r.held.releaseFlagModifiers(r.send);
  EXPECT_EQ(r.sent, (std::vector<KeyChange>{{kXkbAlt, false}}));
}

TEST(HeldInput, AStrokeTheHandlerTakesIsNotSentNorItsKeyUp) {
  Recorded r;
  std::vector<uint64_t> offered;
  r.held.setStrokeHandler([&](uint16_t keyCode, uint64_t flags) {
    offered.push_back(flags);
    return keyCode == kA;
  });
  r.held.key(key(kA, true, kCGEventFlagMaskControl), r.send);
  r.held.key(key(kA, false), r.send);
  EXPECT_TRUE(r.sent.empty());
  EXPECT_EQ(offered, (std::vector<uint64_t>{kCGEventFlagMaskControl}));
  // Only the key-up of a taken stroke is dropped, once; a stroke the
  // handler declines is sent.
  r.held.key(key(kA, false), r.send);
  r.held.key(key(kShift, true), r.send);
  EXPECT_EQ(r.sent, (std::vector<KeyChange>{{kXkbA, false}, {kXkbShift, true}}));
}

TEST(HeldInput, ReleasingLetsGoOfEverythingHeldOnce) {
  Recorded r;
  r.held.setStrokeHandler([](uint16_t, uint64_t) { return true; });
  r.held.key(key(kA, true), r.send);  // taken
  r.held.setStrokeHandler({});
  r.held.key(key(kShift, true), r.send);
  r.held.key(key(kShift, true), r.send);
  r.held.key(key(kA, true, kCGEventFlagMaskAlternate), r.send);
  r.held.button(0x110, true);
  r.held.button(0x110, true);
  r.held.button(0x111, true);
  r.held.button(0x111, false);
  ASSERT_TRUE(r.held.holdsAny());
  r.sent.clear();
  r.held.releaseKeys(r.send);
  r.held.releaseButtons(r.send);
  EXPECT_EQ(r.sent, (std::vector<KeyChange>{{kXkbShift, false}, {kXkbA, false}, {kXkbAlt, false}, {0x110, false}}));
  EXPECT_FALSE(r.held.holdsAny());
  // The taken stroke is forgotten too: its key-up now goes out.
  r.sent.clear();
  r.held.key(key(kA, false), r.send);
  EXPECT_EQ(r.sent, (std::vector<KeyChange>{{kXkbA, false}}));
  r.sent.clear();
  r.held.releaseKeys(r.send);
  r.held.releaseButtons(r.send);
  EXPECT_TRUE(r.sent.empty());
}

TEST(HeldInput, EventCodesAreTheXkbCodesLessEight) {
  HeldInput evdev(KeyNumbering::Evdev), xkb(KeyNumbering::Xkb);
  EXPECT_EQ(evdev.codeFor(kA), 30u);
  EXPECT_EQ(xkb.codeFor(kA), kXkbA);
  EXPECT_EQ(evdev.codeFor(kFunction), std::nullopt);
  std::vector<KeyChange> sent;
  evdev.key(key(kA, true, kCGEventFlagMaskShift), [&](uint32_t code, bool down) { sent.push_back({code, down}); });
  EXPECT_EQ(sent, (std::vector<KeyChange>{{kEvdevLeftShift, true}, {30, true}}));
}

}  // namespace
}  // namespace tarnwick::linux
