# Benchmarks of screen capture on GNOME, run by hand in a private GNOME desktop:
#   scripts/desktop run --gnome --app gtk3-widget-factory -- build-bench/bench/bench_gnome_capture
#   scripts/desktop run --gnome48 --app gtk3-widget-factory -- build-bench/bench/bench_gnome_capture
#       a whole "capture-frame" reply through the screen-cast capture against the shell's own
#       screenshot written to a PNG file, as a ratio
# The request loop runs in the benchmark's process, serving the screen-cast capture.
add_executable(bench_gnome_capture gnome/capture_vs_shell.cpp gnome/in_process_companion.cpp gnome/shell_screenshot.cpp)
target_link_libraries(bench_gnome_capture PRIVATE bench_companion_support tarnwick_pipewire
                      tarnwick_pipewire_record_monitor)

# The built companion's resident memory while it captures through the screen cast, beside the
# capture's speed against the shell's screenshot, run by hand in a private GNOME desktop:
#   scripts/desktop run --gnome --app gtk3-widget-factory -- build-bench/bench/bench_gnome_cast_memory [--quiet 60]
pkg_check_modules(BENCH_GNOME_DBUS REQUIRED IMPORTED_TARGET dbus-1)
add_executable(bench_gnome_cast_memory gnome/cast_memory.cpp gnome/process_memory.cpp gnome/shell_screenshot.cpp)
target_link_libraries(bench_gnome_cast_memory PRIVATE bench_companion_support PkgConfig::BENCH_GNOME_DBUS)
target_compile_definitions(bench_gnome_cast_memory PRIVATE TARNWICK_COMPANION_PATH="$<TARGET_FILE:tarnwick-companion>")
add_dependencies(bench_gnome_cast_memory tarnwick-companion)
