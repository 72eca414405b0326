#pragma once
// The method rows of each family of handlers. Every family binds its rows in
// its own *_rows.cpp; the dispatcher's table joins them.

#include <span>

#include "companion/core/dispatcher.h"

namespace tarnwick {

// permissions, applications, input activity and window lists (queries/query_rows.cpp)
std::span<const MethodRow> queryRows();
std::span<const Dc16Row> queryDc16Rows();

// key strokes, typing and the mouse (input/input_rows.cpp)
std::span<const MethodRow> inputRows();
std::span<const Dc16Row> inputDc16Rows();

// input sources and pasting (input/input_source_rows.cpp)
std::span<const MethodRow> inputSourceRows();
std::span<const Dc16Row> inputSourceDc16Rows();

// screen capture (capture/capture_rows.cpp)
std::span<const MethodRow> captureRows();
std::span<const Dc16Row> captureDc16Rows();

// accessibility snapshots, actions, focus and search (ax/ax_rows.cpp)
std::span<const MethodRow> axRows();
std::span<const Dc16Row> axDc16Rows();

// focus and window operations (windows/window_rows.cpp)
std::span<const MethodRow> windowRows();
std::span<const Dc16Row> windowDc16Rows();

// menu selection and file dialogs (menus/menu_rows.cpp)
std::span<const MethodRow> menuRows();
std::span<const Dc16Row> menuDc16Rows();

}  // namespace tarnwick
