// The method table: "info", then every family's rows. Method names are
// distinct, so the order of the families does not change which row answers.

#include "companion/method_table.h"

#include <vector>

#include "companion/ax/ax_rows.h"
#include "companion/ax/primitives.h"
#include "companion/capture/capture_rows.h"
#include "companion/input/input_rows.h"
#include "companion/input/input_source_rows.h"
#include "companion/input/keys.h"
#include "companion/menus/menu_rows.h"
#include "companion/queries/query_rows.h"
#include "companion/windows/window_rows.h"

namespace tarnwick {
namespace {

template <typename Row>
std::vector<Row> join(std::initializer_list<std::span<const Row>> parts) {
  std::vector<Row> rows;
  for (auto part : parts) rows.insert(rows.end(), part.begin(), part.end());
  return rows;
}

}  // namespace

const MethodTable& companionMethodTable() {
  static const MethodTable table = [] {
    // Each family that keeps a process-wide table builds it here.
    buildAxRoleSets();
    buildKeyTables();
    static const std::vector<MethodRow> methods = join<MethodRow>(
        {infoRows(), queryRows(), captureRows(), inputRows(), inputSourceRows(), windowRows(), axRows()});
    static const std::vector<Dc16Row> dc16 =
        join<Dc16Row>({queryDc16Rows(), windowDc16Rows(), axDc16Rows(), inputDc16Rows(), menuDc16Rows(),
                       inputSourceDc16Rows(), captureDc16Rows()});
    return MethodTable{methods, dc16};
  }();
  return table;
}

}  // namespace tarnwick
