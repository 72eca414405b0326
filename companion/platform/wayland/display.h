#pragma once
// One connection to a Wayland compositor: the globals it offers, its
// outputs, and waits for its answers that always end.

#include <wayland-client.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "companion/platform/geometry.h"

struct zxdg_output_manager_v1;
struct zxdg_output_v1;

namespace tarnwick::wayland {

// How long one exchange with the compositor may take before the companion
// gives up on it.
inline constexpr int kAnswerMillis = 2000;

// One global object the compositor offers.
struct Global {
  uint32_t name = 0;
  std::string interface;
  uint32_t version = 0;
};

// One output (monitor) with its place in the compositor's layout.
struct Output {
  wl_output* output = nullptr;
  zxdg_output_v1* xdgOutput = nullptr;  // null when the compositor has no xdg-output
  uint32_t globalName = 0;
  std::string name;
  // What wl_output says: the position (in layout points on wlroots), the
  // current mode in pixels, the integer scale and the transform.
  Point position;
  Size mode;
  int32_t scale = 1;
  int32_t transform = 0;  // a wl_output_transform
  // What xdg-output says: the place in the layout's points.
  std::optional<Rect> logical;
  // The place in the layout, in points: xdg-output's, else worked out
  // from wl_output's events (outputs.h).
  Rect frame;
};

// The connection, owned by whoever uses it from one thread.
class WaylandDisplay {
 public:
  // The compositor named by WAYLAND_DISPLAY (or the given name), or nothing
  // when none answers in time.
  static std::unique_ptr<WaylandDisplay> connect(const char* name = nullptr);
  ~WaylandDisplay();
  WaylandDisplay(const WaylandDisplay&) = delete;
  WaylandDisplay& operator=(const WaylandDisplay&) = delete;

  wl_display* display() const { return display_; }
  // False once the connection has failed; the first failure is reported on
  // standard error with what was being done.
  bool alive(const char* doing = nullptr);

  bool offers(const std::string& interface) const;
  // Binds the first global of that interface at the highest version both
  // sides know, at most maxVersion; null when it is not offered.
  void* bind(const wl_interface* interface, uint32_t maxVersion);
  uint32_t boundVersion(const std::string& interface) const;

  // The outputs as the compositor has announced them up to now (what came
  // since the last look is read first), in the order it offered them.
  std::vector<Output> outputs();
  wl_seat* seat() const { return seat_; }
  wl_shm* shm() const { return shm_; }

  // Dispatches events until done() is true or the time is up; false on a
  // timeout or a failed connection.
  bool dispatchUntil(const std::function<bool()>& done, int timeoutMillis = kAnswerMillis);
  // Waits until the compositor has handled every request sent so far.
  bool roundtrip(int timeoutMillis = kAnswerMillis);
  bool flush();

 private:
  explicit WaylandDisplay(wl_display* display) : display_(display) {}
  bool start();
  static void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version);
  static void onGlobalRemove(void* data, wl_registry* registry, uint32_t name);
  void addOutput(uint32_t name, uint32_t version);
  void describeOutput(Output& output);
  bool waitOnce(int timeoutMillis);

  wl_display* display_;
  wl_registry* registry_ = nullptr;
  std::vector<Global> globals_;
  std::vector<std::pair<std::string, uint32_t>> bound_;
  std::vector<std::unique_ptr<Output>> outputs_;  // listeners hold their address
  wl_seat* seat_ = nullptr;
  wl_shm* shm_ = nullptr;
  zxdg_output_manager_v1* xdgOutputs_ = nullptr;
  bool failed_ = false;
  std::vector<wl_callback*> unanswered_;  // round trips given up on
  bool reported_ = false;  // the failure was written as a diagnostic
};

}  // namespace tarnwick::wayland
