# The documentation's executable examples, and the Debian package check.
include(GoogleTest)
add_executable(doc_examples_test
  ${CMAKE_CURRENT_LIST_DIR}/doc_examples.cpp
  ${CMAKE_CURRENT_LIST_DIR}/doc_examples_test.cpp)
target_include_directories(doc_examples_test PRIVATE ${PROJECT_SOURCE_DIR})
set_target_properties(doc_examples_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests/docs)
target_compile_definitions(doc_examples_test PRIVATE
  TARNWICK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  TARNWICK_SIM="$<TARGET_FILE:tarnwick-companion-sim>"
  TARNWICK_COMPANION="$<TARGET_FILE:tarnwick-companion>")
# The dispatcher's own tables say which methods the reference must list.
target_link_libraries(doc_examples_test PRIVATE tarnwick_companion GTest::gtest_main)
add_dependencies(doc_examples_test tarnwick-companion-sim tarnwick-companion)
gtest_discover_tests(doc_examples_test DISCOVERY_MODE PRE_TEST)

include(${CMAKE_CURRENT_LIST_DIR}/../package/package.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../shell-extension/tests.cmake)
