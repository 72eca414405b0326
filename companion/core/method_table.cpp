// The method tables. Each family of handlers binds its rows here, in the
// order in which the names are tried.

#include "companion/core/dispatcher.h"

namespace tarnwick {
namespace {

RowReply infoRow(Platform&, const Params&) { return info(); }

const MethodRow kMethodRows[] = {
    {"info", infoRow},
};

}  // namespace

std::span<const MethodRow> methodRows() { return kMethodRows; }

std::span<const Dc16Row> dc16Rows() { return {}; }

}  // namespace tarnwick
