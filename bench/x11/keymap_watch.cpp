/*
 * Counts keymap changes by reading events from two X connections until both fall silent. The
 * constructor prepares the XKB connection and learns the event code and device id that drain()
 * later filters by. settle() then repeats a round trip on each connection, a drain and a short
 * sleep, adding up the counts. Setup errors and a lost display end the run through fail().
 */
#include "keymap_watch.h"

// The XKB header names a member "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <chrono>
#include <cstdlib>
#include <thread>

#include "companion_pipe.h"

namespace tarnwick::bench {
namespace {

constexpr auto kQuiet = std::chrono::milliseconds(200);
constexpr auto kPollStep = std::chrono::milliseconds(20);
constexpr uint16_t kEveryMapPart = 0xFFFF;
constexpr uint16_t kXkbEvents = XCB_XKB_EVENT_TYPE_MAP_NOTIFY | XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY;

xcb_connection_t* connectDisplay() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) fail("cannot connect to the display");
  return c;
}

// The server sends a connection's events and replies in order, so once this reply is in, earlier
// events are queued for xcb_poll_for_event.
void roundTrip(xcb_connection_t* c) {
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  if (xcb_connection_has_error(c)) fail("lost the display");
}

}  // namespace

KeymapWatch::KeymapWatch() : core_(connectDisplay()), xkb_(connectDisplay()) {
  auto* use = xcb_xkb_use_extension_reply(xkb_, xcb_xkb_use_extension(xkb_, 1, 0), nullptr);
  bool supported = use && use->supported;
  std::free(use);
  if (!supported) fail("the X server has no XKB");
  xkbEvent_ = xcb_get_extension_data(xkb_, &xcb_xkb_id)->first_event;
  auto* state = xcb_xkb_get_state_reply(xkb_, xcb_xkb_get_state(xkb_, XCB_XKB_ID_USE_CORE_KBD), nullptr);
  if (!state) fail("no XKB state of the core keyboard");
  // Requests accept the "core keyboard" alias, but events carry the real device id, so drain()
  // needs the number.
  coreKeyboard_ = state->deviceID;
  std::free(state);
  // Naming both kinds under select-all means no per-event details are needed, hence the null.
  auto selected = xcb_xkb_select_events_checked(xkb_, XCB_XKB_ID_USE_CORE_KBD, kXkbEvents, 0, kXkbEvents, kEveryMapPart,
                                                kEveryMapPart, nullptr);
  if (auto* error = xcb_request_check(xkb_, selected)) {
    std::free(error);
    fail("selecting XKB map notifications");
  }
}

KeymapWatch::~KeymapWatch() {
  xcb_disconnect(core_);
  xcb_disconnect(xkb_);
}

KeymapChanges KeymapWatch::settle() {
  KeymapChanges total;
  auto quietSince = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - quietSince < kQuiet) {
    roundTrip(core_);
    roundTrip(xkb_);
    KeymapChanges now = drain();
    // Each change restarts the wait: one seen at 150 ms keeps the loop going until at least 350
    // ms.
    if (now.core || now.xkb) quietSince = std::chrono::steady_clock::now();
    total.core += now.core;
    total.xkb += now.xkb;
    std::this_thread::sleep_for(kPollStep);
  }
  return total;
}

KeymapChanges KeymapWatch::drain() {
  KeymapChanges changes;
  while (xcb_generic_event_t* event = xcb_poll_for_event(core_)) {
    // The mask drops the bit that marks events sent by another client. Modifier and pointer
    // mappings arrive as the same event and are left out.
    if ((event->response_type & 0x7F) == XCB_MAPPING_NOTIFY &&
        reinterpret_cast<xcb_mapping_notify_event_t*>(event)->request == XCB_MAPPING_KEYBOARD) {
      ++changes.core;
    }
    std::free(event);
  }
  while (xcb_generic_event_t* event = xcb_poll_for_event(xkb_)) {
    // XKB events share one event code and tell their kind in the second
    // byte. A change reaches every device with the map (the core keyboard,
    // the XTest keyboard...): only the core keyboard's notification counts.
    bool isXkb = (event->response_type & 0x7F) == xkbEvent_;
    bool isChange = event->pad0 == XCB_XKB_MAP_NOTIFY || event->pad0 == XCB_XKB_NEW_KEYBOARD_NOTIFY;
    // Both kinds hold deviceID at the same offset, so one cast serves for either.
    if (isXkb && isChange && reinterpret_cast<xcb_xkb_map_notify_event_t*>(event)->deviceID == coreKeyboard_) {
      ++changes.xkb;
    }
    std::free(event);
  }
  return changes;
}

}  // namespace tarnwick::bench
