#pragma once
// The pasteboard service of an X11 desktop, called on the request thread.
// X has one clipboard item; the backend thread reads, owns and serves it,
// and every call here waits a bounded time for its answer.

#include "companion/platform/linux/served_pasteboard.h"
#include "companion/platform/x11/backend_thread.h"
#include "companion/platform/x11/clipboard_owner.h"
#include "companion/platform/x11/clipboard_reader.h"
#include "companion/platform/x11/clipboard_service.h"

namespace tarnwick::x11 {

// The general pasteboard as the CLIPBOARD selection. Without a backend
// thread (no second connection) there is no pasteboard.
class X11Pasteboard : public linux::ServedPasteboard {
 public:
  X11Pasteboard(BackendThread* backend, ClipboardService* service)
      : ServedPasteboard(backend ? &backend->jobs() : nullptr, service, {kReadBound, kSelectionStepBound}) {}
};

}  // namespace tarnwick::x11
