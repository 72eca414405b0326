#pragma once
// Keyboard input sources: reporting the current one, selecting one by its
// identifier, and switching to a known ASCII layout.
//
// When the system reports no current input source at all, the operations
// treat it as a source without an identifier: the current identifier is the
// empty string, "asciiCapable" and "usLayout" are false, and no selection
// can be confirmed (nothing can equal an identifier that is never empty).

#include <string>
#include <vector>

#include "common/json.h"
#include "companion/platform/platform.h"

namespace tarnwick {

// The current source's identifier, or the empty string.
std::string currentInputSourceId(Platform& platform);

// {"id", "asciiCapable", "usLayout"} of the current source.
Json inputSourceInfo(Platform& platform);

// Whether the source with that identifier is current after selecting it.
bool selectInputSource(Platform& platform, const std::string& id);

// {"ok", "switched", "previousId", "currentId"}: selects the first of the
// platform's ASCII layouts that can be selected unless one of them is current.
Json ensureAsciiInput(Platform& platform);

}  // namespace tarnwick
