# Fuzz targets of tarnwick-privileged-command: only the pure intake, which
# never starts a process or touches the file system.
add_executable(fuzz_privileged_intake ${CMAKE_CURRENT_SOURCE_DIR}/privileged/intake_fuzz.cpp)
target_link_libraries(fuzz_privileged_intake PRIVATE tarnwick_privileged)
target_link_options(fuzz_privileged_intake PRIVATE -fsanitize=fuzzer)
