# Sources of ax/: the library part, then (under if(TARNWICK_TESTS)) its tests in companion_tests.
target_sources(tarnwick_companion PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ax_rows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/primitives.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reference.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/actions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/focused.cpp
  ${CMAKE_CURRENT_LIST_DIR}/find.cpp
)
if(TARNWICK_TESTS)
  target_sources(companion_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/primitives_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/reference_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tree_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/actions_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/focused_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/find_test.cpp
  )
  set_source_files_properties(
    ${CMAKE_CURRENT_LIST_DIR}/tree_test.cpp ${CMAKE_CURRENT_LIST_DIR}/actions_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/focused_test.cpp ${CMAKE_CURRENT_LIST_DIR}/find_test.cpp
    PROPERTIES COMPILE_DEFINITIONS "TARNWICK_AX_SCENE_DIR=\"${PROJECT_SOURCE_DIR}/tests/scenes/ax\"")
endif()
