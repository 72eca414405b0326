# Benchmarks of screen capture on GNOME, run by hand in a private GNOME desktop:
#   scripts/desktop run --gnome --app gtk3-widget-factory -- build-bench/bench/bench_gnome_capture
#   scripts/desktop run --gnome48 --app gtk3-widget-factory -- build-bench/bench/bench_gnome_capture
#       a whole "capture-frame" reply through the screen-cast capture against the shell's own
#       screenshot written to a PNG file, as a ratio
# The request loop runs in the benchmark's process, serving the screen-cast capture.
add_executable(bench_gnome_capture gnome/capture_vs_shell.cpp gnome/in_process_companion.cpp gnome/shell_screenshot.cpp)
target_link_libraries(bench_gnome_capture PRIVATE bench_companion_support tarnwick_pipewire
                      tarnwick_pipewire_record_monitor)
