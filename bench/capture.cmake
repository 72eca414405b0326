# Screenshot encoding, run by hand:
#   build-bench/bench/bench_capture_png   PNG encoding vs libpng at its default settings, as ratios
find_package(PNG REQUIRED)
add_executable(bench_capture_png ${CMAKE_CURRENT_LIST_DIR}/capture/png_bench.cpp)
target_link_libraries(bench_capture_png PRIVATE tarnwick_companion PNG::PNG PkgConfig::SPNG)
target_compile_definitions(bench_capture_png PRIVATE
  BENCH_DESKTOP_PNG="${PROJECT_SOURCE_DIR}/tests/data/desktop-1920x1080.png")
