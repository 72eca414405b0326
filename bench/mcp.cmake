# The screenshot tool's round trip through tarnwick-mcp against the
# companion's own capture-frame reply plus the scaling down, and observe
# against screenshot, on the simulated 2880x1800 desktop:
#   build-bench/bench/bench_mcp_screenshot [ROUNDS]
add_executable(bench_mcp_screenshot mcp/screenshot_rate.cpp)
target_compile_definitions(bench_mcp_screenshot PRIVATE
  TARNWICK_MCP_PATH="$<TARGET_FILE:tarnwick-mcp>"
  TARNWICK_SIM_PATH="$<TARGET_FILE:tarnwick-companion-sim>"
  BENCH_SCENE="${PROJECT_SOURCE_DIR}/tests/mcp/scenes/desktop-2880x1800.json")
target_link_libraries(bench_mcp_screenshot PRIVATE tarnwick_mcp)
add_dependencies(bench_mcp_screenshot tarnwick-mcp tarnwick-companion-sim)
