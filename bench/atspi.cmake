# Benchmark of the live accessibility service, run by hand in a private
# desktop with the widget factory:
#   scripts/desktop run --app gtk3-widget-factory -- build-bench/bench/bench_atspi_tree
add_executable(bench_atspi_tree atspi/tree_speed.cpp)
target_link_libraries(bench_atspi_tree PRIVATE tarnwick_x11)
target_compile_definitions(bench_atspi_tree PRIVATE TARNWICK_BENCH_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
