# Sources of input/ for input sources and pasting: the library part, then its tests.
target_sources(tarnwick_companion PRIVATE ${CMAKE_CURRENT_LIST_DIR}/input_source_rows.cpp)
