# Fuzz targets of tarnwick-companion.

# Request lines: any bytes through the line cutter and the line handler.
add_executable(fuzz_companion_lines companion/fuzz_companion_lines.cpp)
target_link_libraries(fuzz_companion_lines PRIVATE tarnwick_sim)
target_link_options(fuzz_companion_lines PRIVATE -fsanitize=fuzzer)

# The hand-written request reader against the whole-document parse.
add_executable(fuzz_request_reader companion/fuzz_request_reader.cpp)
target_link_libraries(fuzz_request_reader PRIVATE tarnwick_companion)
target_link_options(fuzz_request_reader PRIVATE -fsanitize=fuzzer)
