# Sources of input/ for input sources and pasting: the library part, then its tests.
target_sources(tarnwick_companion PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/input_source_rows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input_sources.cpp
  ${CMAKE_CURRENT_LIST_DIR}/paste.cpp
)
if(TARNWICK_TESTS)
  target_sources(companion_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/input_sources_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/paste_test.cpp
  )
endif()
