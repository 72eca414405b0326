// The method tables: "info", then every family's rows. Method names are
// distinct, so the order of the families does not change which row answers.

#include <vector>

#include "companion/core/dispatcher.h"
#include "companion/core/method_rows.h"

namespace tarnwick {
namespace {

RowReply infoRow(Platform&, const Params&) { return SerializedResult{std::string(infoText())}; }

const MethodRow kInfoRow[] = {{"info", infoRow}};

template <typename Row>
std::vector<Row> join(std::initializer_list<std::span<const Row>> parts) {
  std::vector<Row> rows;
  for (auto part : parts) rows.insert(rows.end(), part.begin(), part.end());
  return rows;
}

}  // namespace

std::span<const MethodRow> methodRows() {
  static const std::vector<MethodRow> rows = join<MethodRow>(
      {kInfoRow, queryRows(), captureRows(), inputRows(), inputSourceRows(), windowRows(), axRows()});
  return rows;
}

std::span<const Dc16Row> dc16Rows() {
  static const std::vector<Dc16Row> rows =
      join<Dc16Row>({queryDc16Rows(), windowDc16Rows(), axDc16Rows(), inputDc16Rows(), menuDc16Rows(),
                     inputSourceDc16Rows(), captureDc16Rows()});
  return rows;
}

}  // namespace tarnwick
