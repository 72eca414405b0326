# Benchmarks of the live X11 backend, run by hand in a private desktop:
#   scripts/desktop run -- build-bench/bench/bench_x11_window_list   window lists, 100 windows vs 10, as ratios
#   scripts/desktop run -- build-bench/bench/bench_x11_type_keymap   keymap changes when the same text is typed twice
pkg_check_modules(BENCH_XCB REQUIRED IMPORTED_TARGET xcb xcb-xkb xcb-xtest)

# The companion over pipes, checked requests and the window-list rounds,
# shared with bench/sway.cmake.
add_library(bench_companion_support STATIC x11/companion_pipe.cpp x11/checked_requests.cpp x11/list_rounds.cpp)
target_link_libraries(bench_companion_support PUBLIC tarnwick_common)

add_library(bench_x11_support STATIC x11/window_owner.cpp x11/keymap_watch.cpp)
target_link_libraries(bench_x11_support PUBLIC bench_companion_support PkgConfig::BENCH_XCB)

add_executable(bench_x11_window_list x11/window_list.cpp)
target_link_libraries(bench_x11_window_list PRIVATE bench_x11_support tarnwick_common)
target_compile_definitions(bench_x11_window_list PRIVATE TARNWICK_COMPANION_PATH="$<TARGET_FILE:tarnwick-companion>")
add_dependencies(bench_x11_window_list tarnwick-companion)

add_executable(bench_x11_type_keymap x11/type_keymap.cpp)
target_link_libraries(bench_x11_type_keymap PRIVATE bench_x11_support tarnwick_common)
target_compile_definitions(bench_x11_type_keymap PRIVATE TARNWICK_COMPANION_PATH="$<TARGET_FILE:tarnwick-companion>")
add_dependencies(bench_x11_type_keymap tarnwick-companion)
