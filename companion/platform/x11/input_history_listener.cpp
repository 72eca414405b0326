/*
 * Turns XInput 2 raw events into entries of the input history. The constructor checks the
 * extension, stores its opcode, lists the user's devices and selects the events; handle() then
 * takes each event, drops those of other devices and records the rest by type. A change in the
 * device hierarchy makes it list the devices again.
 */
#include "companion/platform/x11/input_history_listener.h"

#include <xcb/xinput.h>

#include <string_view>

#include "companion/platform/x11/connection.h"

namespace tarnwick::x11 {

InputHistoryListener::InputHistoryListener(BackendThread& backend, InputHistory& history)
    : backend_(backend), history_(history) {
  xcb_connection_t* c = backend_.xcb();
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_input_id);
  if (!extension || !extension->present) return;
  auto version = ownReply(xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
  if (!version || version->major_version < 2) return;
  // Set only once both checks have passed: while it is 0, handle() turns every event away.
  opcode_ = extension->major_opcode;
  findUserDevices();
  // Raw events of every device (each event names its own), and changes of
  // the device list.
  struct Mask {
    // The request reads the mask words straight after the head, so bits must follow it directly;
    // the head's 1 is the count of those 32-bit words.
    xcb_input_event_mask_t head;
    uint32_t bits;
  } mask = {{XCB_INPUT_DEVICE_ALL, 1},
            XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
                XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE |
                XCB_INPUT_XI_EVENT_MASK_HIERARCHY};
  xcb_input_xi_select_events(c, backend_.connection().root(), 1, &mask.head);
  backend_.connection().flush("xcb_input_xi_select_events");
}

void InputHistoryListener::findUserDevices() {
  xcb_connection_t* c = backend_.xcb();
  auto reply =
      ownReply(xcb_input_xi_query_device_reply(c, xcb_input_xi_query_device(c, XCB_INPUT_DEVICE_ALL), nullptr));
  // Cleared before the reply is checked, so after a failed query no device counts as the user's
  // until a later query succeeds.
  userDevices_.clear();
  if (!reply) return;
  for (auto it = xcb_input_xi_query_device_infos_iterator(reply.get()); it.rem; xcb_input_xi_device_info_next(&it)) {
    std::string_view name(xcb_input_xi_device_info_name(it.data), xcb_input_xi_device_info_name_length(it.data));
    if (isUserDevice(it.data->type, name)) userDevices_.insert(it.data->deviceid);
  }
}

bool InputHistoryListener::handle(const xcb_generic_event_t& event) {
  // The mask strips the top bit, which marks events sent by another client.
  if (opcode_ == 0 || (event.response_type & 0x7f) != XCB_GE_GENERIC) return false;
  auto& generic = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
  if (generic.extension != opcode_) return false;
  RawKind kind;
  switch (generic.event_type) {
    case XCB_INPUT_RAW_KEY_PRESS: kind = RawKind::KeyPress; break;
    case XCB_INPUT_RAW_KEY_RELEASE: kind = RawKind::KeyRelease; break;
    case XCB_INPUT_RAW_BUTTON_PRESS: kind = RawKind::ButtonPress; break;
    case XCB_INPUT_RAW_BUTTON_RELEASE: kind = RawKind::ButtonRelease; break;
    case XCB_INPUT_HIERARCHY: findUserDevices(); return true;
    default: return true;
  }
  // Master devices repeat their slaves' events: only the slave's own copy
  // is counted, and only from a device of the user's.
  auto& raw = reinterpret_cast<const xcb_input_raw_button_press_event_t&>(event);
  if (raw.deviceid != raw.sourceid || !userDevices_.count(raw.deviceid)) return true;
  if (std::optional<int> type = eventTypeOfRaw(kind, raw.detail)) {
    // This is the time of handling, not the server's timestamp, so ages must be worked out against
    // the same clock.
    history_.record(*type, std::chrono::duration_cast<std::chrono::nanoseconds>(
                               BackendClock::now().time_since_epoch()).count());
  }
  return true;
}

}  // namespace tarnwick::x11
