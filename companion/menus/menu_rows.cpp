// The method rows of menu selection and file dialogs.

#include "companion/core/method_rows.h"

namespace tarnwick {

std::span<const MethodRow> menuRows() { return {}; }

std::span<const Dc16Row> menuDc16Rows() { return {}; }

}  // namespace tarnwick
