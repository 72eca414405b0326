# The window lists on GNOME, run by hand in a private GNOME desktop:
#   scripts/desktop run --gnome -- build-bench/bench/bench_gnome_window_list   window lists, 100 windows vs 10
#   scripts/desktop run --gnome48 -- build-bench/bench/bench_gnome_window_list   the same on GNOME 48
# Uses the companion pipe of bench_companion_support (bench/x11.cmake) and
# the window owner of bench/sway.cmake.
add_executable(bench_gnome_window_list gnome_windows/window_list.cpp)
target_link_libraries(bench_gnome_window_list PRIVATE bench_sway_support tarnwick_common)
target_compile_definitions(bench_gnome_window_list PRIVATE TARNWICK_COMPANION_PATH="$<TARGET_FILE:tarnwick-companion>"
  TARNWICK_MANY_WINDOWS_PATH="${PROJECT_SOURCE_DIR}/tests/live/apps/many_windows.py")
add_dependencies(bench_gnome_window_list tarnwick-companion)
