# Benchmarks of the live sway backend, run by hand in a private sway desktop:
#   scripts/desktop run --sway --app gtk3-widget-factory -- build-bench/bench/bench_sway_capture
#       a whole "capture-frame" reply against grim writing the same screen to a PNG file, as a ratio
#   scripts/desktop run --sway --app gtk3-widget-factory -- build-bench/bench/bench_sway_scaled_frame
#       "capture-frame" of the output at scale 2 (scaled down) against scale 1, as a ratio
#   scripts/desktop run --sway -- build-bench/bench/bench_sway_window_list   window lists, 100 windows vs 10
#   scripts/desktop run --sway -- build-bench/bench/bench_sway_type_keymap   keymap uploads when typing twice
# Uses the companion pipe of bench_companion_support (bench/x11.cmake).
add_library(bench_sway_support STATIC sway/run_tool.cpp sway/many_windows_owner.cpp)
target_link_libraries(bench_sway_support PUBLIC bench_companion_support tarnwick_common)

foreach(name capture scaled_frame window_list type_keymap)
  set(target bench_sway_${name})
  add_executable(${target})
  target_link_libraries(${target} PRIVATE bench_sway_support tarnwick_common)
  target_compile_definitions(${target} PRIVATE TARNWICK_COMPANION_PATH="$<TARGET_FILE:tarnwick-companion>"
    TARNWICK_MANY_WINDOWS_PATH="${PROJECT_SOURCE_DIR}/tests/live/apps/many_windows.py")
  add_dependencies(${target} tarnwick-companion)
endforeach()
target_sources(bench_sway_capture PRIVATE sway/capture_vs_grim.cpp)
target_sources(bench_sway_scaled_frame PRIVATE sway/scaled_frame.cpp)
target_sources(bench_sway_window_list PRIVATE sway/window_list.cpp)
target_sources(bench_sway_type_keymap PRIVATE sway/type_keymap.cpp)
