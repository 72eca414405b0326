#pragma once
// The user's own input, per event type: when the last one of each type
// came. Written by the backend thread, read by the request thread.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

namespace tarnwick::x11 {

// The XInput 2 raw event kinds the history listens to.
enum class RawKind { KeyPress, KeyRelease, ButtonPress, ButtonRelease };

// The event type a raw event counts as (left, right or other mouse down
// and up; wheel buttons 4 to 7 are scrolling), nothing for none.
std::optional<int> eventTypeOfRaw(RawKind kind, uint32_t detail);

// Whether input from a device is the user's: physical (slave or floating)
// devices only, and not the XTest devices through which every client's
// synthetic input comes.
bool isUserDevice(uint16_t deviceType, std::string_view name);

// The time of the last event of each type, in monotonic nanoseconds.
class InputHistory {
 public:
  void record(int eventType, int64_t nanos);
  // Seconds from the last event of that type to `nowNanos`; not a number
  // when none came.
  double secondsSince(int eventType, int64_t nowNanos) const;

 private:
  mutable std::mutex mutex_;
  std::map<int, int64_t> last_;
};

}  // namespace tarnwick::x11
