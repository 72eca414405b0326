# The screenshot tool's round trip through tarnwick-mcp against the
# companion's own capture-frame reply, both on the simulated desktop:
#   build-bench/bench/bench_mcp_screenshot [ROUNDS]
add_executable(bench_mcp_screenshot mcp/screenshot_rate.cpp)
target_compile_definitions(bench_mcp_screenshot PRIVATE
  TARNWICK_MCP_PATH="$<TARGET_FILE:tarnwick-mcp>"
  TARNWICK_SIM_PATH="$<TARGET_FILE:tarnwick-companion-sim>"
  BENCH_SCENE="${CMAKE_CURRENT_LIST_DIR}/mcp/desktop-1920x1080.json")
target_link_libraries(bench_mcp_screenshot PRIVATE tarnwick_mcp)
add_dependencies(bench_mcp_screenshot tarnwick-mcp tarnwick-companion-sim)
