# The companion's D-Bus client: private connections with bounded calls, and
# the messages every service on the bus is asked and answers with (libdbus
# only). AT-SPI, mutter and the GNOME Shell extension are reached through it.
pkg_check_modules(DBUS REQUIRED IMPORTED_TARGET dbus-1)

add_library(tarnwick_dbus STATIC platform/dbus/bus.cpp platform/dbus/messages.cpp)
target_include_directories(tarnwick_dbus PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(tarnwick_dbus PUBLIC PkgConfig::DBUS)

if(TARNWICK_TESTS)
  add_executable(dbus_tests platform/dbus/bus_test.cpp platform/dbus/messages_test.cpp)
  target_link_libraries(dbus_tests PRIVATE tarnwick_dbus GTest::gtest_main)
  gtest_discover_tests(dbus_tests DISCOVERY_MODE PRE_TEST)
endif()
