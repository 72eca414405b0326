# The MCP client tests: tarnwick-mcp under the official MCP TypeScript
# clients, SDK 1.x and client 2.x (pinned in package-lock.json, installed by
# scripts/install-deps), on the simulated desktop and on a private X11 desktop.
set(mcp_tests_dir ${PROJECT_SOURCE_DIR}/tests/mcp)
add_test(NAME mcp_client_sim
         COMMAND node ${mcp_tests_dir}/sim.test.mjs $<TARGET_FILE_DIR:tarnwick-mcp>)
add_test(NAME mcp_client_agents_sim
         COMMAND node ${mcp_tests_dir}/agents.test.mjs $<TARGET_FILE_DIR:tarnwick-mcp>)
add_test(NAME mcp_client_live
         COMMAND ${PROJECT_SOURCE_DIR}/scripts/desktop run -- node ${mcp_tests_dir}/live.test.mjs
                 $<TARGET_FILE_DIR:tarnwick-mcp>)
set_tests_properties(mcp_client_sim mcp_client_agents_sim PROPERTIES TIMEOUT 120)
set_tests_properties(mcp_client_live PROPERTIES LABELS live TIMEOUT 240)
