# Screen capture on GNOME: the frames of a screen-cast stream taken through
# libpipewire, and the capture service built on them.
pkg_check_modules(PIPEWIRE REQUIRED IMPORTED_TARGET libpipewire-0.3)

add_library(tarnwick_pipewire STATIC
  platform/gnome/pipewire/pixels.cpp
  platform/gnome/pipewire/frame_cache.cpp
  platform/gnome/pipewire/pipewire_frames.cpp
  platform/gnome/pipewire/screencast_capture.cpp
)
target_link_libraries(tarnwick_pipewire PUBLIC tarnwick_companion tarnwick_linux PkgConfig::PIPEWIRE)

# A screen cast of a mutter session of its own, for the live tests and the
# benchmarks.
add_library(tarnwick_pipewire_record_monitor STATIC platform/gnome/pipewire/record_monitor.cpp)
target_link_libraries(tarnwick_pipewire_record_monitor PUBLIC tarnwick_mutter)

if(TARNWICK_TESTS)
  add_executable(pipewire_tests
    platform/gnome/pipewire/pixels_test.cpp
    platform/gnome/pipewire/frame_cache_test.cpp
    platform/gnome/pipewire/screencast_capture_test.cpp
  )
  target_link_libraries(pipewire_tests PRIVATE tarnwick_pipewire GTest::gtest_main)
  gtest_discover_tests(pipewire_tests DISCOVERY_MODE PRE_TEST)
endif()
