# Sources of menus/: the library part, then (under if(TARNWICK_TESTS)) its tests in companion_tests.
target_sources(tarnwick_companion PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/menu_rows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/menu_select.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_dialog.cpp
)
if(TARNWICK_TESTS)
  target_sources(companion_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/menu_select_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/file_dialog_test.cpp
  )
endif()
