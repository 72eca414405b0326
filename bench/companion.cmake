# Benchmarks of tarnwick-companion.

# The baseline: a line server that only echoes.
add_executable(line_echo companion/line_echo.cpp)

# Reply rate of the built companion over pipes, against line_echo.
add_executable(bench_companion_replies companion/reply_rate.cpp)
target_compile_definitions(bench_companion_replies PRIVATE
  TARNWICK_COMPANION_PATH="$<TARGET_FILE:tarnwick-companion>"
  TARNWICK_LINE_ECHO_PATH="$<TARGET_FILE:line_echo>")
target_link_libraries(bench_companion_replies PRIVATE Threads::Threads)
add_dependencies(bench_companion_replies tarnwick-companion line_echo)
