#pragma once
// Pasteboard type identifiers and X selection targets: which targets an
// item is served under, which targets a read asks for, and the one
// conversion between them (UTF-8 text offered as Latin-1 STRING).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "companion/platform/pasteboard.h"

namespace tarnwick::linux {

// Targets that describe the selection or act on it rather than hold data:
// a read never asks for them (asking for DELETE would delete the owner's
// contents).
bool isControlTarget(std::string_view target);

// The type identifier a target's data is kept under: the known MIME types
// and text targets map to their identifiers, other targets keep their names.
std::string typeForTarget(std::string_view target);

// One target an item is served under: its name, the entry whose data it
// serves, and whether that data is offered as Latin-1.
struct ServedTarget {
  std::string target;
  size_t entry = 0;
  bool latin1 = false;

  bool operator==(const ServedTarget&) const = default;
};

// The targets of an item, in the order of its entries, each named once: a
// target named by an entry itself wins over one derived from plain text.
std::vector<ServedTarget> servedTargets(const PasteboardItem& item);

// UTF-8 text as ISO 8859-1, the encoding of STRING; characters outside it
// (and ill-formed bytes) become '?'.
std::string latin1FromUtf8(std::string_view utf8);

}  // namespace tarnwick::linux
