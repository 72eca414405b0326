// The method rows of input sources and pasting.

#include "companion/input/input_source_rows.h"

#include "companion/input/input_sources.h"
#include "companion/input/paste.h"

namespace tarnwick {
namespace {

RowReply inputSourceRow(Platform& platform, const Params&) { return inputSourceInfo(platform); }

RowReply ensureAsciiInputRow(Platform& platform, const Params&) { return ensureAsciiInput(platform); }

RowReply selectInputSourceRow(Platform& platform, const Params& params) {
  std::optional<std::string> id = params.string("id");
  // A value that is not a string reads as missing. The empty string is refused too, because it is
  // what the current identifier reads as when there is no current source, and a selection could
  // then seem confirmed.
  if (!id || id->empty()) return badParams("missing 'id'");
  bool ok = selectInputSource(platform, *id);
  // The identifier is read again after the attempt, so a failed selection reports the source that
  // is really active.
  return Json{{"ok", ok}, {"currentId", currentInputSourceId(platform)}};
}

constexpr MethodRow kInputSourceRows[] = {
    {"input-source", inputSourceRow},
    {"ensure-ascii-input", ensureAsciiInputRow},
    {"select-input-source", selectInputSourceRow},
};

}  // namespace

std::span<const MethodRow> inputSourceRows() { return kInputSourceRows; }

namespace {

Dc16Reply pasteTextRow(Platform& platform, const Json* params) { return pasteText(platform, params); }

}  // namespace

std::span<const Dc16Row> inputSourceDc16Rows() {
  // Static storage keeps the returned span valid after the function ends.
  static constexpr Dc16Row rows[] = {{"paste-text", pasteTextRow}};
  return rows;
}

}  // namespace tarnwick
