# The live X11 desktop backend, linked by the deliverable.
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb xcb-xtest xcb-res xcb-shm xcb-randr xcb-composite xcb-xfixes xcb-xinput xcb-xkb xkbcommon-x11)

add_library(tarnwick_x11 STATIC
  platform/x11/connection.cpp
  platform/x11/top_levels.cpp
  platform/x11/window_memory.cpp
  platform/x11/window_server.cpp
  platform/x11/workspace.cpp
  platform/x11/text_keys.cpp
  platform/x11/events.cpp
  platform/x11/monitors.cpp
  platform/x11/capture.cpp
  platform/x11/backend_thread.cpp
  platform/x11/clipboard_atoms.cpp
  platform/x11/clipboard_owner.cpp
  platform/x11/clipboard_reader.cpp
  platform/x11/input_history.cpp
  platform/x11/input_history_listener.cpp
  platform/x11/input_sources_names.cpp
  platform/x11/input_sources_ascii.cpp
  platform/x11/input_sources_keymap.cpp
  platform/x11/input_sources.cpp
  platform/x11/ax_windows.cpp
  platform/x11/x11_desktop.cpp
)
target_link_libraries(tarnwick_x11 PUBLIC tarnwick_companion tarnwick_atspi tarnwick_linux tarnwick_window_owners
                                          PkgConfig::XCB)
target_link_libraries(tarnwick-companion PRIVATE tarnwick_x11)

if(TARNWICK_TESTS)
  add_executable(x11_tests
    platform/x11/events_test.cpp
    platform/x11/window_server_test.cpp
    platform/x11/input_history_test.cpp
    platform/x11/input_sources_names_test.cpp
    platform/x11/monitors_test.cpp
  )
  target_link_libraries(x11_tests PRIVATE tarnwick_x11 GTest::gtest_main)
  gtest_discover_tests(x11_tests DISCOVERY_MODE PRE_TEST)
endif()
