# Sources of capture/: the library part, then (under if(TARNWICK_TESTS)) its tests in companion_tests.
target_sources(tarnwick_companion PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/capture_rows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/capture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/png.cpp
  ${CMAKE_CURRENT_LIST_DIR}/png_rows.cpp
)
target_link_libraries(tarnwick_companion PUBLIC PkgConfig::DEFLATE)
if(TARNWICK_TESTS)
  target_sources(companion_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/png_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/capture_test.cpp
  )
  set_source_files_properties(
    ${CMAKE_CURRENT_LIST_DIR}/png_test.cpp ${CMAKE_CURRENT_LIST_DIR}/capture_test.cpp
    PROPERTIES COMPILE_DEFINITIONS "TARNWICK_TEST_DATA_DIR=\"${PROJECT_SOURCE_DIR}/tests/data\"")
endif()
