#pragma once
// The pasteboard service of an X11 desktop, called on the request thread.
// X has one clipboard item; the backend thread reads, owns and serves it,
// and every call here waits a bounded time for its answer.

#include <optional>
#include <string>
#include <vector>

#include "companion/platform/pasteboard.h"
#include "companion/platform/x11/backend_thread.h"
#include "companion/platform/x11/clipboard_service.h"

namespace tarnwick::x11 {

// The general pasteboard as the CLIPBOARD selection. Without a backend
// thread (no second connection) there is no pasteboard.
class X11Pasteboard : public Pasteboard {
 public:
  X11Pasteboard(BackendThread* backend, ClipboardService* service) : backend_(backend), service_(service) {}

  // Reads the clipboard afresh; the items read answer itemTypes and
  // itemData until the next call.
  std::optional<size_t> itemCount() override;
  std::vector<std::string> itemTypes(size_t item) override;
  std::optional<std::string> itemData(size_t item, const std::string& type) override;
  void clearContents() override;
  bool setString(const std::string& text) override;
  // X has one item: the first item is written, the others are dropped.
  bool writeObjects(const std::vector<PasteboardItem>& items) override;

 private:
  bool write(PasteboardItem item);

  BackendThread* backend_;
  ClipboardService* service_;
  std::vector<PasteboardItem> items_;
};

}  // namespace tarnwick::x11
