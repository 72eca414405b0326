#include "companion/input/paste.h"

#include <optional>
#include <string>

#include "companion/input/keys.h"

namespace tarnwick {
namespace {

constexpr uint16_t kKeyCodeV = 9;
// Time for the target application to read the pasteboard before it is
// restored.
constexpr double kPasteSettleSeconds = 0.35;

std::optional<std::string> textParam(const Json* params) {
  if (!params || !params->is_object()) return std::nullopt;
  auto text = params->find("text");
  if (text == params->end() || !text->is_string() || text->get_ref<const std::string&>().empty()) return std::nullopt;
  return text->get<std::string>();
}

// Types without readable data are left out; an item keeps its place even
// when none of its types had data. Nothing when the items cannot be had.
std::optional<PasteboardSnapshot> snapshot(Pasteboard& pasteboard) {
  std::optional<size_t> count = pasteboard.itemCount();
  if (!count) return std::nullopt;
  PasteboardSnapshot items;
  for (size_t i = 0; i < *count; ++i) {
    PasteboardItem item;
    for (const std::string& type : pasteboard.itemTypes(i)) {
      if (std::optional<std::string> data = pasteboard.itemData(i, type)) item.entries.emplace_back(type, *data);
    }
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace

Json pasteText(Platform& platform, const Json* params) {
  std::optional<std::string> text = textParam(params);
  if (!text) return {{"ok", false}, {"restored", false}};
  // Without the user's items the paste could not be undone, so the
  // pasteboard is left as it is.
  std::optional<PasteboardSnapshot> saved = snapshot(platform.pasteboard);
  if (!saved) return {{"ok", false}, {"restored", false}};
  platform.pasteboard.clearContents();
  bool ok = false;
  if (platform.pasteboard.setString(*text)) {
    ok = dc16Key(platform, kKeyCodeV, kCGEventFlagMaskCommand);
    platform.clock.runLoop(kPasteSettleSeconds);
  }
  // Restored on every path, so the pasted text never outlives the reply.
  bool restored = dc16Restore(platform.pasteboard, *saved);
  return {{"ok", ok}, {"restored", restored}};
}

bool dc16Restore(Pasteboard& pasteboard, const PasteboardSnapshot& snapshot) {
  pasteboard.clearContents();
  if (snapshot.empty()) return true;
  return pasteboard.writeObjects(snapshot);
}

}  // namespace tarnwick
