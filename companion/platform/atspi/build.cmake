# Accessibility of the live desktop over the AT-SPI bus (through the D-Bus
# client; the AT-SPI headers only for the role and state numbers).
pkg_check_modules(ATSPI_HEADERS REQUIRED atspi-2)

add_library(tarnwick_atspi STATIC
  platform/atspi/accessibility_bus.cpp
  platform/atspi/messages.cpp
  platform/atspi/roles.cpp
  platform/atspi/objects.cpp
  platform/atspi/atspi_accessibility.cpp
  platform/atspi/atspi_actions.cpp
  platform/atspi/atspi_placement.cpp
)
target_include_directories(tarnwick_atspi PRIVATE ${ATSPI_HEADERS_INCLUDE_DIRS})
target_link_libraries(tarnwick_atspi PUBLIC tarnwick_companion tarnwick_dbus)

if(TARNWICK_TESTS)
  add_executable(atspi_tests platform/atspi/roles_test.cpp platform/atspi/messages_test.cpp)
  target_include_directories(atspi_tests PRIVATE ${ATSPI_HEADERS_INCLUDE_DIRS})
  target_link_libraries(atspi_tests PRIVATE tarnwick_atspi GTest::gtest_main)
  gtest_discover_tests(atspi_tests DISCOVERY_MODE PRE_TEST)
endif()
