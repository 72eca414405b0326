# The Linux pieces any desktop backend may use, with no X11 or Wayland
# library in them: the service thread and the clipboard served on it, with
# the pasteboard on top; pixel conversion and the capture base; key tables,
# the record of held input, desktop entries, MIME types, layout names and
# window layers.
add_library(tarnwick_linux STATIC
  platform/linux/service_thread.cpp
  platform/linux/items_pasteboard.cpp
  platform/linux/served_pasteboard.cpp
  platform/linux/pixels.cpp
  platform/linux/desktop_capture.cpp
  platform/linux/key_codes.cpp
  platform/linux/held_input.cpp
  platform/linux/desktop_files.cpp
  platform/linux/clipboard_types.cpp
  platform/linux/layout_names.cpp
  platform/linux/window_layers.cpp
)
target_link_libraries(tarnwick_linux PUBLIC tarnwick_companion)

if(TARNWICK_TESTS)
  add_executable(linux_service_tests platform/linux/service_thread_test.cpp)
  target_link_libraries(linux_service_tests PRIVATE tarnwick_linux GTest::gtest_main)
  gtest_discover_tests(linux_service_tests DISCOVERY_MODE PRE_TEST)
  add_executable(linux_tests
    platform/linux/pixels_test.cpp
    platform/linux/desktop_capture_test.cpp
    platform/linux/key_codes_test.cpp
    platform/linux/held_input_test.cpp
    platform/linux/desktop_files_test.cpp
    platform/linux/clipboard_types_test.cpp
    platform/linux/layout_names_test.cpp
    platform/linux/window_layers_test.cpp
  )
  target_link_libraries(linux_tests PRIVATE tarnwick_linux GTest::gtest_main)
  gtest_discover_tests(linux_tests DISCOVERY_MODE PRE_TEST)
endif()
