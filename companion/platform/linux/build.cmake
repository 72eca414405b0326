# The Linux pieces any desktop backend may use, with no X11 or Wayland
# library in them.
add_library(tarnwick_linux STATIC platform/linux/pixels.cpp platform/linux/desktop_capture.cpp)
target_link_libraries(tarnwick_linux PUBLIC tarnwick_companion)

if(TARNWICK_TESTS)
  add_executable(linux_tests platform/linux/pixels_test.cpp platform/linux/desktop_capture_test.cpp)
  target_link_libraries(linux_tests PRIVATE tarnwick_linux GTest::gtest_main)
  gtest_discover_tests(linux_tests DISCOVERY_MODE PRE_TEST)
endif()
