# Sources of input/ for key strokes, typing and the mouse: the library part, then its tests.
target_sources(tarnwick_companion PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/input_rows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/keys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/typing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mouse.cpp
)
if(TARNWICK_TESTS)
  target_sources(companion_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/keys_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/typing_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mouse_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/input_rows_test.cpp
  )
endif()
