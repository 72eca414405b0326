// The method rows of accessibility snapshots, actions, focus and search.

#include "companion/ax/ax_rows.h"

#include "companion/ax/actions.h"
#include "companion/ax/find.h"
#include "companion/ax/focused.h"
#include "companion/ax/tree.h"

namespace tarnwick {
namespace {

// References are short; the limit is on UTF-8 bytes, not characters.
constexpr size_t kMaxRefBytes = 512;

std::optional<std::string> readRef(const Params& params) {
  std::optional<std::string> ref = params.string("ref");
  if (!ref || ref->empty() || ref->size() > kMaxRefBytes) return std::nullopt;
  return ref;
}

RowReply axTreeRow(Platform& platform, const Params& params) { return axTree(platform, params.raw()); }

RowReply axPressRow(Platform& platform, const Params& params) {
  std::optional<std::string> ref = readRef(params);
  if (!ref) return badParams("missing 'ref'");
  return axPress(platform, *ref);
}

RowReply axFocusedRow(Platform& platform, const Params& params) { return axFocused(platform, params.raw()); }

RowReply axSetValueRow(Platform& platform, const Params& params) {
  std::optional<std::string> ref = readRef(params);
  std::optional<std::string> text = params.string("text");
  if (!ref || !text) return badParams("missing 'ref' or 'text'");
  return axSetValue(platform, *ref, *text);
}

const MethodRow kAxRows[] = {
    {"ax-tree", axTreeRow},
    {"ax-press", axPressRow},
    {"ax-focused", axFocusedRow},
    {"ax-set-value", axSetValueRow},
};

Dc16Reply axFindRow(Platform& platform, const Json* params) { return axFind(platform, params); }

const Dc16Row kAxDc16Rows[] = {
    {"ax-find", axFindRow},
};

}  // namespace

std::span<const MethodRow> axRows() { return kAxRows; }

std::span<const Dc16Row> axDc16Rows() { return kAxDc16Rows; }

}  // namespace tarnwick
