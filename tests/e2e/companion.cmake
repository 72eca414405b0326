# Black-box tests of tarnwick-companion: the built program over real pipes.
add_executable(companion_e2e_tests
  companion/child_process.cpp
  companion/framing_test.cpp
  companion/request_lines_test.cpp
  companion/streams_test.cpp
)
target_compile_definitions(companion_e2e_tests PRIVATE
  TARNWICK_COMPANION_PATH="$<TARGET_FILE:tarnwick-companion>")
target_include_directories(companion_e2e_tests PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(companion_e2e_tests PRIVATE nlohmann_json::nlohmann_json GTest::gtest_main Threads::Threads)
add_dependencies(companion_e2e_tests tarnwick-companion)
gtest_discover_tests(companion_e2e_tests DISCOVERY_MODE PRE_TEST)
