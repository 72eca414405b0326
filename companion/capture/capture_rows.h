#pragma once
// The method rows of screen capture, for the companion's method table.

#include <span>

#include "companion/core/dispatcher.h"

namespace tarnwick {

std::span<const MethodRow> captureRows();
std::span<const Dc16Row> captureDc16Rows();

}  // namespace tarnwick
