#include "companion/platform/x11/x11_desktop.h"

#include "companion/platform/x11/input_history_listener.h"

namespace tarnwick::x11 {

std::unique_ptr<X11Desktop> X11Desktop::open() {
  std::unique_ptr<Connection> connection = Connection::open();
  if (!connection) return nullptr;
  return std::unique_ptr<X11Desktop>(new X11Desktop(std::move(connection)));
}

namespace {

// The backend thread with the clipboard, the input history and the window
// memory's events on it, started; the clipboard service is handed back
// through `clipboard`.
std::unique_ptr<BackendThread> startBackend(InputHistory& history, WindowMemory& memory, ClipboardService*& clipboard) {
  std::unique_ptr<BackendThread> backend = BackendThread::open();
  if (!backend) return nullptr;
  clipboard = &backend->add(std::make_unique<ClipboardService>(*backend));
  backend->add(std::make_unique<InputHistoryListener>(*backend, history));
  backend->add(std::make_unique<WindowMemoryDrain>(memory));
  backend->start();
  return backend;
}

}  // namespace

X11Desktop::X11Desktop(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)),
      events_(*connection_, clock_, history_),
      windowMemory_(*connection_),
      snapshot_(*connection_),
      windowServer_(snapshot_),
      workspace_(*connection_, snapshot_),
      axWindows_(*connection_, snapshot_, workspace_),
      accessibility_(axWindows_),
      capture_(*connection_),
      inputSources_(*connection_),
      backend_(startBackend(history_, windowMemory_, clipboard_)),
      pasteboard_(backend_.get(), clipboard_) {
  // Without the backend thread nothing would take in the memory's events
  // between requests, and they would pile up: every list reads everything.
  if (backend_) snapshot_.remember(windowMemory_);
  events_.setStrokeHandler(
      [this](uint16_t keyCode, uint64_t flags) { return accessibility_.takeGoToFolderStroke(keyCode, flags); });
}

Platform X11Desktop::platform() {
  return Platform{accessibility_, events_, windowServer_, workspace_, pasteboard_, inputSources_, capture_, clock_, process_};
}

}  // namespace tarnwick::x11
