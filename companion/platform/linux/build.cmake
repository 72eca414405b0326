# The service thread and the clipboard served on it, with the pasteboard on
# top, which every Linux desktop backend may use; no X11 or Wayland library.
add_library(tarnwick_linux STATIC
  platform/linux/service_thread.cpp
  platform/linux/items_pasteboard.cpp
  platform/linux/served_pasteboard.cpp
)
target_link_libraries(tarnwick_linux PUBLIC tarnwick_companion)

if(TARNWICK_TESTS)
  add_executable(linux_service_tests platform/linux/service_thread_test.cpp)
  target_link_libraries(linux_service_tests PRIVATE tarnwick_linux GTest::gtest_main)
  gtest_discover_tests(linux_service_tests DISCOVERY_MODE PRE_TEST)
endif()
