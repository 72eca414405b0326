# Black-box tests of tarnwick-privileged-command. They run the built runner
# as root inside a private mount namespace; without root they skip.
set(PRIV_E2E ${CMAKE_CURRENT_SOURCE_DIR}/privileged)

# Stand-in for the allow-listed tools this machine lacks ("installer" and others).
add_executable(privileged_standin ${PRIV_E2E}/standin.cpp)

add_executable(privileged_e2e_tests
  ${PRIV_E2E}/main.cpp
  ${PRIV_E2E}/sandbox.cpp
  ${PRIV_E2E}/harness.cpp
  ${PRIV_E2E}/intake_e2e_test.cpp
  ${PRIV_E2E}/staging_e2e_test.cpp
  ${PRIV_E2E}/execution_e2e_test.cpp
)
target_link_libraries(privileged_e2e_tests PRIVATE tarnwick_common GTest::gtest Threads::Threads)
target_compile_definitions(privileged_e2e_tests PRIVATE
  TARNWICK_RUNNER="$<TARGET_FILE:tarnwick-privileged-command>"
  TARNWICK_STANDIN="$<TARGET_FILE:privileged_standin>")
add_dependencies(privileged_e2e_tests tarnwick-privileged-command privileged_standin)
gtest_discover_tests(privileged_e2e_tests DISCOVERY_MODE PRE_TEST)
