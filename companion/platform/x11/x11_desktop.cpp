#include "companion/platform/x11/x11_desktop.h"

namespace tarnwick::x11 {

std::unique_ptr<X11Desktop> X11Desktop::open() {
  std::unique_ptr<Connection> connection = Connection::open();
  if (!connection) return nullptr;
  return std::unique_ptr<X11Desktop>(new X11Desktop(std::move(connection)));
}

X11Desktop::X11Desktop(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)),
      events_(*connection_, clock_),
      windowServer_(*connection_),
      workspace_(*connection_),
      capture_(*connection_) {}

Platform X11Desktop::platform() {
  return Platform{elsewhere_, events_, windowServer_, workspace_, elsewhere_, elsewhere_, capture_, clock_, process_};
}

}  // namespace tarnwick::x11
