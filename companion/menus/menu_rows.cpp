// The method rows of menu selection and file dialogs.

#include "companion/core/method_rows.h"
#include "companion/menus/file_dialog.h"
#include "companion/menus/menu_select.h"

namespace tarnwick {
namespace {

const Dc16Row kMenuDc16Rows[] = {
    {"menu-select", menuSelect},
    {"file-dialog", fileDialog},
};

}  // namespace

std::span<const MethodRow> menuRows() { return {}; }

std::span<const Dc16Row> menuDc16Rows() { return kMenuDc16Rows; }

}  // namespace tarnwick
