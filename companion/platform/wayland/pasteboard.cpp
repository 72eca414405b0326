#include "companion/platform/wayland/pasteboard.h"

#include "companion/platform/wayland/clipboard_service.h"
#include "companion/platform/wayland/clipboard_thread.h"

namespace tarnwick::wayland {

std::unique_ptr<WaylandPasteboard> WaylandPasteboard::open(const char* displayName) {
  std::unique_ptr<ClipboardThread> thread = ClipboardThread::open(displayName);
  if (!thread) return nullptr;
  std::unique_ptr<ClipboardService> service = ClipboardService::create(*thread);
  if (!service) return nullptr;
  // Ownership moves to the thread here; the reference stays usable for as long as the thread
  // object is kept. The service is added before the thread starts.
  ClipboardService& kept = thread->add(std::move(service));
  thread->start();
  return std::unique_ptr<WaylandPasteboard>(new WaylandPasteboard(std::move(thread), &kept));
}

// What the thread may take: a read's round trip and the read itself; a
// write's round trip.
WaylandPasteboard::WaylandPasteboard(std::unique_ptr<ClipboardThread> thread, ClipboardService* service)
    : ServedPasteboard(&thread->jobs(), service, {kRoundtripBound + kReadBound, kRoundtripBound}),
      thread_(std::move(thread)),
      service_(service) {}

uint64_t WaylandPasteboard::sendsServed() const { return service_->sendsServed(); }

WaylandPasteboard::~WaylandPasteboard() = default;

}  // namespace tarnwick::wayland
