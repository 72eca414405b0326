# The window lists on KDE Plasma (KWin), run by hand in a private KWin desktop:
#   scripts/desktop run --kde -- build-bench/bench/bench_kde_window_list   window lists, 100 windows vs 10
# Uses the companion pipe of bench_companion_support (bench/x11.cmake) and
# the window owner of bench/sway.cmake.
add_executable(bench_kde_window_list kde_windows/window_list.cpp)
target_link_libraries(bench_kde_window_list PRIVATE bench_sway_support tarnwick_common)
target_compile_definitions(bench_kde_window_list PRIVATE TARNWICK_COMPANION_PATH="$<TARGET_FILE:tarnwick-companion>"
  TARNWICK_MANY_WINDOWS_PATH="${PROJECT_SOURCE_DIR}/tests/live/apps/many_windows.py"
  TARNWICK_KWIN_QUERY_PATH="${PROJECT_SOURCE_DIR}/scripts/kde/kwin-query")
add_dependencies(bench_kde_window_list tarnwick-companion)
