#pragma once
// Pasting a text through the general pasteboard: save what is there, put
// the text there, press command+V, and put the saved contents back.

#include <vector>

#include "common/json.h"
#include "companion/platform/platform.h"

namespace tarnwick {

// The pasteboard's items in order, each with the (type, data) pairs that
// could be read, in the order of the item's types.
using PasteboardSnapshot = std::vector<PasteboardItem>;

// {"ok": the text was placed and command+V posted, "restored": the saved
// contents were written back}. params is the request's raw params, or none.
Json pasteText(Platform& platform, const Json* params);

// Clears the pasteboard and writes the snapshot back in one write; whether
// that worked (an empty snapshot leaves it empty and counts as restored).
bool dc16Restore(Pasteboard& pasteboard, const PasteboardSnapshot& snapshot);

}  // namespace tarnwick
