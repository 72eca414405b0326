#include "companion/platform/wayland/display.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "companion/platform/diagnostics.h"
#include "companion/platform/wayland/outputs.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace tarnwick::wayland {
namespace {

// The steady clock keeps a deadline in place when the system's wall clock is changed.
int64_t nowMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void onOutputGeometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t, const char*, const char*,
                      int32_t transform) {
  auto* output = static_cast<Output*>(data);
  output->position = Point{static_cast<double>(x), static_cast<double>(y)};
  output->transform = transform;
}

void onOutputMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
  if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
  static_cast<Output*>(data)->mode = Size{static_cast<double>(width), static_cast<double>(height)};
}

void onOutputDone(void*, wl_output*) {}
void onOutputScale(void* data, wl_output*, int32_t scale) { static_cast<Output*>(data)->scale = scale; }
void onOutputName(void* data, wl_output*, const char* name) { static_cast<Output*>(data)->name = name ? name : ""; }
void onOutputDescription(void*, wl_output*, const char*) {}

// The slots follow the order of the protocol's events. Events that are of no interest still need a
// handler, because libwayland aborts on an empty slot.
const wl_output_listener kOutputListener = {onOutputGeometry, onOutputMode, onOutputDone,
                                            onOutputScale,    onOutputName, onOutputDescription};

Rect& logicalOf(void* data) {
  auto* output = static_cast<Output*>(data);
  if (!output->logical) output->logical = Rect{};
  return *output->logical;
}

void onLogicalPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
  logicalOf(data).origin = Point{static_cast<double>(x), static_cast<double>(y)};
}
void onLogicalSize(void* data, zxdg_output_v1*, int32_t width, int32_t height) {
  logicalOf(data).size = Size{static_cast<double>(width), static_cast<double>(height)};
}
void onXdgDone(void*, zxdg_output_v1*) {}
void onXdgName(void*, zxdg_output_v1*, const char*) {}
void onXdgDescription(void*, zxdg_output_v1*, const char*) {}

const zxdg_output_v1_listener kXdgOutputListener = {onLogicalPosition, onLogicalSize, onXdgDone, onXdgName,
                                                   onXdgDescription};

}  // namespace

std::unique_ptr<WaylandDisplay> WaylandDisplay::connect(const char* name) {
  wl_display* display = wl_display_connect(name);
  if (!display) return nullptr;
  // From here the object owns the connection, so a failed start() disconnects through the
  // destructor.
  std::unique_ptr<WaylandDisplay> connection(new WaylandDisplay(display));
  if (!connection->start()) return nullptr;
  return connection;
}

WaylandDisplay::~WaylandDisplay() {
  for (wl_callback* callback : unanswered_) wl_callback_destroy(callback);
  for (auto& output : outputs_) {
    if (output->xdgOutput) zxdg_output_v1_destroy(output->xdgOutput);
    wl_output_destroy(output->output);
  }
  if (xdgOutputs_) zxdg_output_manager_v1_destroy(xdgOutputs_);
  if (seat_) wl_seat_destroy(seat_);
  if (shm_) wl_shm_destroy(shm_);
  if (registry_) wl_registry_destroy(registry_);
  wl_display_disconnect(display_);
}

bool WaylandDisplay::start() {
  static const wl_registry_listener listener = {onGlobal, onGlobalRemove};
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &listener, this);
  // The first round trip announces the globals, the second what the bound
  // outputs say about themselves.
  if (!roundtrip()) return false;
  if (offers("wl_seat")) seat_ = static_cast<wl_seat*>(bind(&wl_seat_interface, 1));
  if (offers("wl_shm")) shm_ = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
  // Version 2 on: no wl_output.done follows xdg-output's own events.
  xdgOutputs_ = static_cast<zxdg_output_manager_v1*>(bind(&zxdg_output_manager_v1_interface, 3));
  for (auto& output : outputs_) describeOutput(*output);
  return roundtrip();
}

void WaylandDisplay::onGlobal(void* data, wl_registry*, uint32_t name, const char* interface, uint32_t version) {
  auto* self = static_cast<WaylandDisplay*>(data);
  self->globals_.push_back(Global{name, interface, version});
  // Outputs are bound while the globals are still being announced, so that the next round trip can
  // bring their geometry and mode.
  if (std::strcmp(interface, wl_output_interface.name) == 0) self->addOutput(name, version);
}

void WaylandDisplay::onGlobalRemove(void* data, wl_registry*, uint32_t name) {
  auto* self = static_cast<WaylandDisplay*>(data);
  std::erase_if(self->globals_, [&](const Global& g) { return g.name == name; });
  std::erase_if(self->outputs_, [&](const std::unique_ptr<Output>& o) {
    if (o->globalName != name) return false;
    if (o->xdgOutput) zxdg_output_v1_destroy(o->xdgOutput);
    wl_output_destroy(o->output);
    return true;
  });
}

void WaylandDisplay::addOutput(uint32_t name, uint32_t version) {
  auto output = std::make_unique<Output>();
  output->globalName = name;
  uint32_t bound = std::min<uint32_t>(version, 4);
  output->output = static_cast<wl_output*>(wl_registry_bind(registry_, name, &wl_output_interface, bound));
  wl_output_add_listener(output->output, &kOutputListener, output.get());
  describeOutput(*output);
  outputs_.push_back(std::move(output));
}

void WaylandDisplay::describeOutput(Output& output) {
  if (!xdgOutputs_ || output.xdgOutput) return;
  output.xdgOutput = zxdg_output_manager_v1_get_xdg_output(xdgOutputs_, output.output);
  zxdg_output_v1_add_listener(output.xdgOutput, &kXdgOutputListener, &output);
}

std::vector<Output> WaylandDisplay::outputs() {
  // An output added, removed, moved or rescaled since the last look is
  // announced in events nobody has read yet: read what has come, without
  // waiting.
  if (alive()) waitOnce(0);
  std::vector<Output> copies;
  for (const auto& output : outputs_) {
    copies.push_back(*output);
    copies.back().frame = logicalFrameOf(copies.back());
  }
  return copies;
}

bool WaylandDisplay::offers(const std::string& interface) const {
  return std::any_of(globals_.begin(), globals_.end(), [&](const Global& g) { return g.interface == interface; });
}

void* WaylandDisplay::bind(const wl_interface* interface, uint32_t maxVersion) {
  for (const Global& g : globals_) {
    if (g.interface != interface->name) continue;
    // For a seat offered at version 7 and a maxVersion of 1 this gives 1; binding above what
    // either side knows is a protocol error.
    uint32_t version = std::min({g.version, maxVersion, static_cast<uint32_t>(interface->version)});
    bound_.emplace_back(g.interface, version);
    return wl_registry_bind(registry_, g.name, interface, version);
  }
  return nullptr;
}

uint32_t WaylandDisplay::boundVersion(const std::string& interface) const {
  for (const auto& [name, version] : bound_)
    if (name == interface) return version;
  return 0;
}

bool WaylandDisplay::alive(const char* doing) {
  if (!failed_ && wl_display_get_error(display_) != 0) failed_ = true;
  if (failed_ && doing && !reported_) {
    log(std::string("the Wayland compositor is gone (") + doing + "): " +
        std::strerror(wl_display_get_error(display_)));
    reported_ = true;
  }
  return !failed_;
}

bool WaylandDisplay::flush() {
  if (failed_) return false;
  // A full socket is not a failure: what is left goes with the next flush.
  if (wl_display_flush(display_) < 0 && errno != EAGAIN) failed_ = true;
  return !failed_;
}

bool WaylandDisplay::waitOnce(int timeoutMillis) {
  // A read cannot be prepared while events are queued, so those are dispatched until the queue is
  // empty.
  while (wl_display_prepare_read(display_) != 0) {
    if (wl_display_dispatch_pending(display_) < 0) return !(failed_ = true);
  }
  // Requests must leave before the wait, or the compositor might never see the one whose answer is
  // awaited. A prepared read has to end in a read or a cancel, hence the cancel on each early
  // exit.
  if (!flush()) {
    wl_display_cancel_read(display_);
    return false;
  }
  pollfd fd{wl_display_get_fd(display_), POLLIN, 0};
  int ready = poll(&fd, 1, std::max(timeoutMillis, 0));
  if (ready <= 0) {
    wl_display_cancel_read(display_);
    // Running out of time or being interrupted by a signal is no failure of the connection;
    // dispatchUntil() looks at the clock again.
    return ready == 0 || errno == EINTR;
  }
  if (wl_display_read_events(display_) < 0 || wl_display_dispatch_pending(display_) < 0) failed_ = true;
  return !failed_;
}

bool WaylandDisplay::dispatchUntil(const std::function<bool()>& done, int timeoutMillis) {
  if (!alive()) return false;
  // The end is fixed once, so a stream of unrelated events cannot prolong the wait: with 2000 ms
  // allowed and 300 used, the next poll gets 1700.
  int64_t deadline = nowMillis() + timeoutMillis;
  if (wl_display_dispatch_pending(display_) < 0) failed_ = true;
  while (!failed_ && !done()) {
    int64_t left = deadline - nowMillis();
    if (left <= 0) return false;
    if (!waitOnce(static_cast<int>(left))) return false;
  }
  return !failed_ && alive();
}

bool WaylandDisplay::roundtrip(int timeoutMillis) {
  if (!alive()) return false;
  bool answered = false;
  static const wl_callback_listener listener = {
      [](void* data, wl_callback* callback, uint32_t) {
        // One given up on is destroyed with the display.
        if (!data) return;
        *static_cast<bool*>(data) = true;
        wl_callback_destroy(callback);
      }};
  wl_callback* callback = wl_display_sync(display_);
  wl_callback_add_listener(callback, &listener, &answered);
  if (dispatchUntil([&] { return answered; }, timeoutMillis)) return true;
  // The answer may still come, or never (the compositor is gone): it must
  // not write to this frame, and the callback goes with the display.
  if (!answered) {
    wl_callback_set_user_data(callback, nullptr);
    unanswered_.push_back(callback);
  }
  return false;
}

}  // namespace tarnwick::wayland
