# The KDE Plasma 6 desktop (KWin): fake input, KWin scripts for the windows,
# data control for the clipboard, AT-SPI for accessibility.
add_library(tarnwick_kde STATIC
  platform/kde/clipboard_typing.cpp
  platform/kde/fake_input.cpp
  platform/kde/kde_events.cpp
  platform/kde/kwin_scripts.cpp
  platform/kde/kwin_windows.cpp
  platform/kde/kde_desktop.cpp
  platform/kde/kwin_capture.cpp
  platform/kde/kwin_layouts.cpp
  platform/kde/screenshot2.cpp
)
target_link_libraries(tarnwick_kde PUBLIC tarnwick_companion tarnwick_dbus tarnwick_atspi tarnwick_linux
                                          tarnwick_wayland tarnwick_window_owners)
target_link_libraries(tarnwick-companion PRIVATE tarnwick_kde)

if(TARNWICK_TESTS)
  add_executable(kde_tests platform/kde/kwin_windows_test.cpp platform/kde/screenshot2_test.cpp)
  target_link_libraries(kde_tests PRIVATE tarnwick_kde GTest::gtest_main)
  gtest_discover_tests(kde_tests DISCOVERY_MODE PRE_TEST)
endif()
