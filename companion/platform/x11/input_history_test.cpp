/*
 * Checks the history's parts without an X server: the mapping of raw events to types, the choice
 * of the user's devices, and the time since the latest event. The first two run through tables of
 * cases; the last feeds in fixed nanosecond times, so its results don't depend on a real clock.
 */
#include "companion/platform/x11/input_history.h"

#include <xcb/xinput.h>

#include <gtest/gtest.h>

#include <cmath>

#include "companion/platform/events.h"

namespace tarnwick::x11 {
namespace {

TEST(InputHistory, RawEventsCountAsTheirEventTypes) {
  // The button edges matter here: 4 and 7 bound the wheel range, 8 and 9 lie past it, and 0 is no
  // button. Releasing wheel button 5 gives nothing, so one wheel click isn't counted twice.
  struct Case {
    RawKind kind;
    uint32_t detail;
    std::optional<int> type;
  } cases[] = {
      {RawKind::KeyPress, 38, kCGEventKeyDown},
      {RawKind::KeyRelease, 38, kCGEventKeyUp},
      {RawKind::ButtonPress, 1, kCGEventLeftMouseDown},
      {RawKind::ButtonPress, 3, kCGEventRightMouseDown},
      {RawKind::ButtonPress, 2, kCGEventOtherMouseDown},
      {RawKind::ButtonPress, 8, kCGEventOtherMouseDown},
      {RawKind::ButtonPress, 4, kCGEventScrollWheel},
      {RawKind::ButtonPress, 7, kCGEventScrollWheel},
      {RawKind::ButtonRelease, 1, kCGEventLeftMouseUp},
      {RawKind::ButtonRelease, 3, kCGEventRightMouseUp},
      {RawKind::ButtonRelease, 9, kCGEventOtherMouseUp},
      {RawKind::ButtonRelease, 5, std::nullopt},
      {RawKind::ButtonPress, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.kind) << " " << c.detail);
    EXPECT_EQ(eventTypeOfRaw(c.kind, c.detail), c.type);
  }
}

// The XTEST rows have slave types and fail by name alone; the master rows lack that word and fail
// by type alone, so each half of the test is needed.
TEST(InputHistory, OnlyTheUsersPhysicalDevicesCount) {
  struct Case {
    uint16_t type;
    const char* name;
    bool user;
  } cases[] = {
      {XCB_INPUT_DEVICE_TYPE_SLAVE_POINTER, "Logitech USB Optical Mouse", true},
      {XCB_INPUT_DEVICE_TYPE_SLAVE_KEYBOARD, "AT Translated Set 2 keyboard", true},
      {XCB_INPUT_DEVICE_TYPE_FLOATING_SLAVE, "Wacom Intuos Pen", true},
      {XCB_INPUT_DEVICE_TYPE_SLAVE_POINTER, "Virtual core XTEST pointer", false},
      {XCB_INPUT_DEVICE_TYPE_SLAVE_KEYBOARD, "Virtual core XTEST keyboard", false},
      {XCB_INPUT_DEVICE_TYPE_SLAVE_KEYBOARD, "second XTEST keyboard", false},
      {XCB_INPUT_DEVICE_TYPE_MASTER_POINTER, "Virtual core pointer", false},
      {XCB_INPUT_DEVICE_TYPE_MASTER_KEYBOARD, "Virtual core keyboard", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isUserDevice(c.type, c.name), c.user);
  }
}

TEST(InputHistory, TellsTheTimeSinceTheLatestEventOfEachType) {
  InputHistory history;
  EXPECT_TRUE(std::isnan(history.secondsSince(kCGEventKeyDown, 5'000'000'000)));
  history.record(kCGEventKeyDown, 1'000'000'000);
  history.record(kCGEventKeyDown, 3'765'400'000);
  history.record(kCGEventScrollWheel, 4'000'000'000);
  // The later key time replaced the first: 5.0 - 3.7654 = 1.2346 s, where the first would give
  // 4.0. The scroll recorded in between leaves it alone.
  EXPECT_DOUBLE_EQ(history.secondsSince(kCGEventKeyDown, 5'000'000'000), 1.2346);
  EXPECT_DOUBLE_EQ(history.secondsSince(kCGEventScrollWheel, 5'000'000'000), 1.0);
  EXPECT_TRUE(std::isnan(history.secondsSince(kCGEventLeftMouseDown, 5'000'000'000)));
}

}  // namespace
}  // namespace tarnwick::x11
