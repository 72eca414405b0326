# Benchmarks of tarnwick-privileged-command, run by hand:
#   build-bench/bench/bench_privileged_staging   staging vs openssl dgst, as a ratio
#   build-bench/bench/bench_privileged_output    peak memory for 1 GiB of output (root)
add_executable(bench_privileged_staging ${CMAKE_CURRENT_SOURCE_DIR}/privileged/staging_bench.cpp)
target_link_libraries(bench_privileged_staging PRIVATE tarnwick_privileged)

set(PRIV_E2E ${PROJECT_SOURCE_DIR}/tests/e2e/privileged)
add_executable(bench_privileged_standin ${PRIV_E2E}/standin.cpp)
add_executable(bench_privileged_output ${CMAKE_CURRENT_SOURCE_DIR}/privileged/output_bench.cpp ${PRIV_E2E}/sandbox.cpp
  ${PRIV_E2E}/harness.cpp)
target_include_directories(bench_privileged_output PRIVATE ${PRIV_E2E})
target_link_libraries(bench_privileged_output PRIVATE tarnwick_common)
target_compile_definitions(bench_privileged_output PRIVATE
  TARNWICK_RUNNER="$<TARGET_FILE:tarnwick-privileged-command>"
  BENCH_STANDIN="$<TARGET_FILE:bench_privileged_standin>")
add_dependencies(bench_privileged_output tarnwick-privileged-command bench_privileged_standin)
