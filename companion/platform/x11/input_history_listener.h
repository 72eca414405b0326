#pragma once
// Listens, on the backend thread, to XInput 2 raw events on the root
// window and records the user's own input in the history. Raw events come
// to every client whatever grabs are active, each naming its device.

#include <xcb/xcb.h>

#include <set>

#include "companion/platform/x11/backend_thread.h"
#include "companion/platform/x11/input_history.h"

namespace tarnwick::x11 {

// The XInput 2 listener; without XInput 2.2 it records nothing.
class InputHistoryListener : public BackendService {
 public:
  // Selects the events on the backend's connection (before the thread
  // starts).
  InputHistoryListener(BackendThread& backend, InputHistory& history);

  bool handle(const xcb_generic_event_t& event) override;

 private:
  void findUserDevices();

  BackendThread& backend_;
  InputHistory& history_;
  uint8_t opcode_ = 0;  // XInput's major opcode; 0 when it is missing
  std::set<uint16_t> userDevices_;
};

}  // namespace tarnwick::x11
