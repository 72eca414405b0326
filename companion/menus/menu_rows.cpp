// The method rows of menu selection and file dialogs.

#include "companion/menus/menu_rows.h"

#include "companion/menus/file_dialog.h"
#include "companion/menus/menu_select.h"

namespace tarnwick {
namespace {

Dc16Reply menuSelectRow(Platform& platform, const Json* params) { return menuSelect(platform, params); }

Dc16Reply fileDialogRow(Platform& platform, const Json* params) { return fileDialog(platform, params); }

// Both methods are registered as Dc16Row entries, which is why menuRows has nothing to return.
const Dc16Row kMenuDc16Rows[] = {
    {"menu-select", menuSelectRow},
    {"file-dialog", fileDialogRow},
};

}  // namespace

std::span<const MethodRow> menuRows() { return {}; }

// The span points into the static table above, so it stays valid after the call.
std::span<const Dc16Row> menuDc16Rows() { return kMenuDc16Rows; }

}  // namespace tarnwick
