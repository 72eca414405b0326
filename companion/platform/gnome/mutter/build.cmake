# GNOME input and clipboard through mutter's remote-desktop and screen-cast
# sessions on the session bus (the D-Bus client). Keymaps and pipes come from
# the Wayland foundation.
add_library(tarnwick_mutter STATIC
  platform/gnome/mutter/messages.cpp
  platform/gnome/mutter/monitor_layout.cpp
  platform/gnome/mutter/session_thread.cpp
  platform/gnome/mutter/session_clipboard.cpp
  platform/gnome/mutter/mutter_session.cpp
  platform/gnome/mutter/idle_reading.cpp
  platform/gnome/mutter/mutter_events.cpp
  platform/gnome/mutter/mutter_pasteboard.cpp
)
target_link_libraries(tarnwick_mutter PUBLIC tarnwick_companion tarnwick_dbus tarnwick_linux tarnwick_wayland)

if(TARNWICK_TESTS)
  add_executable(mutter_tests
    platform/gnome/mutter/messages_test.cpp
    platform/gnome/mutter/monitor_layout_test.cpp
    platform/gnome/mutter/session_clipboard_test.cpp
    platform/gnome/mutter/idle_reading_test.cpp
    platform/gnome/mutter/session_thread_test.cpp
    platform/gnome/mutter/mutter_session_test.cpp
    platform/gnome/mutter/mutter_session_monitors_test.cpp
  )
  target_link_libraries(mutter_tests PRIVATE tarnwick_mutter GTest::gtest_main)
  gtest_discover_tests(mutter_tests DISCOVERY_MODE PRE_TEST)
endif()
