#pragma once
// The pasteboard service on GNOME, through the clipboard of mutter's
// remote-desktop session, called on the request thread. The selection is
// one item; the session's thread serves it while we own it. Without a
// session every call reports nothing or failure.

#include <vector>

#include "companion/platform/linux/items_pasteboard.h"
#include "companion/platform/gnome/mutter/mutter_session.h"

namespace tarnwick::mutter {

// The general pasteboard as the session's selection.
class MutterPasteboard : public linux::ItemsPasteboard {
 public:
  explicit MutterPasteboard(MutterSession& session) : session_(session) {}

  // Reads the selection afresh (every offered type); the items read answer
  // itemTypes and itemData until the next call. Nothing when the clipboard
  // is unavailable or the owner does not answer within the bound.
  std::optional<size_t> itemCount() override;
  // Mutter offers no way to empty the selection: this owns an empty
  // plain text instead.
  void clearContents() override;
  bool setString(const std::string& text) override;
  // The selection is one item: the first item is written, the others are
  // dropped.
  bool writeObjects(const std::vector<PasteboardItem>& items) override;

 private:
  MutterSession& session_;
};

}  // namespace tarnwick::mutter
