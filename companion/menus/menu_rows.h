#pragma once
// The method rows of menu selection and file dialogs, for the companion's method table.

#include <span>

#include "companion/core/dispatcher.h"

namespace tarnwick {

std::span<const MethodRow> menuRows();
std::span<const Dc16Row> menuDc16Rows();

}  // namespace tarnwick
