# What the window system gives on a GNOME desktop through the project's
# shell extension: the windows, the workspace, accessibility's windows and
# the keyboard layouts.
add_library(tarnwick_gnome STATIC
  platform/gnome/shell_facts.cpp
  platform/gnome/shell_extension.cpp
  platform/gnome/shell_snapshot.cpp
  platform/gnome/gnome_window_server.cpp
  platform/gnome/gnome_workspace.cpp
  platform/gnome/gnome_ax_windows.cpp
  platform/gnome/gnome_input_sources.cpp
)
target_link_libraries(tarnwick_gnome PUBLIC tarnwick_companion tarnwick_dbus tarnwick_linux tarnwick_atspi
                                            tarnwick_wayland tarnwick_window_owners tarnwick_mutter)

if(TARNWICK_TESTS)
  add_executable(gnome_tests
    platform/gnome/shell_facts_test.cpp
    platform/gnome/gnome_windows_test.cpp
  )
  target_link_libraries(gnome_tests PRIVATE tarnwick_gnome GTest::gtest_main)
  gtest_discover_tests(gnome_tests DISCOVERY_MODE PRE_TEST)
endif()
