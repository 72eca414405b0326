# Sources of queries/: the library part, then (under if(TARNWICK_TESTS)) its tests in companion_tests.
target_sources(tarnwick_companion PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/query_rows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/permissions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/applications.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_lists.cpp
)
if(TARNWICK_TESTS)
  target_sources(companion_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/permissions_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/applications_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_lists_test.cpp
  )
endif()
