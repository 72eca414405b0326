# Sources of windows/: the library part, then (under if(TARNWICK_TESTS)) its tests in companion_tests.
target_sources(tarnwick_companion PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/window_rows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/activation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_entry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/focus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_op.cpp
)
if(TARNWICK_TESTS)
  target_sources(companion_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/focus_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_op_test.cpp
  )
endif()
