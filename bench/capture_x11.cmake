# Screen capture of the live X11 backend, run by hand in a private desktop:
#   scripts/desktop run --app gtk3-widget-factory -- build-bench/bench/bench_x11_capture
#       "capture-frame" and "capture-window" replies against scrot writing the same pixels to a PNG
#       file: times and sizes, as ratios
# Uses the companion pipe of bench_x11_support (bench/x11.cmake).
add_executable(bench_x11_capture ${CMAKE_CURRENT_LIST_DIR}/x11_capture/capture_vs_scrot.cpp)
target_link_libraries(bench_x11_capture PRIVATE bench_x11_support tarnwick_common)
target_compile_definitions(bench_x11_capture PRIVATE TARNWICK_COMPANION_PATH="$<TARGET_FILE:tarnwick-companion>")
add_dependencies(bench_x11_capture tarnwick-companion)
