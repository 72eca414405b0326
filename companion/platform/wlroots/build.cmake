# What the window system gives on a wlroots compositor: sway's IPC socket for
# the views, the window list, the workspace and accessibility's windows.
add_library(tarnwick_wlroots STATIC
  platform/wlroots/sway_ipc.cpp
  platform/wlroots/sway_changes.cpp
  platform/wlroots/sway_tree.cpp
  platform/wlroots/sway_window_server.cpp
  platform/wlroots/sway_workspace.cpp
  platform/wlroots/sway_ax_windows.cpp
)
target_link_libraries(tarnwick_wlroots PUBLIC tarnwick_companion tarnwick_atspi tarnwick_linux
                                              tarnwick_window_owners)

if(TARNWICK_TESTS)
  add_executable(wlroots_tests
    platform/wlroots/sway_ipc_test.cpp
    platform/wlroots/sway_tree_test.cpp
  )
  target_link_libraries(wlroots_tests PRIVATE tarnwick_wlroots GTest::gtest_main)
  target_compile_definitions(wlroots_tests PRIVATE TARNWICK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(wlroots_tests DISCOVERY_MODE PRE_TEST)
endif()
