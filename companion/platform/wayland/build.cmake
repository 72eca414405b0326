# The Wayland foundation shared by the compositor families: the connection,
# the protocol objects the companion keeps, and the services built on them.
# C bindings for the vendored protocol descriptions come from wayland-scanner.
enable_language(C)
pkg_check_modules(WAYLAND REQUIRED IMPORTED_TARGET wayland-client xkbcommon)
pkg_get_variable(WAYLAND_SCANNER wayland-scanner wayland_scanner)
if(NOT WAYLAND_SCANNER)
  find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)
endif()

set(wayland_protocol_dir ${CMAKE_CURRENT_SOURCE_DIR}/platform/wayland/protocols)
set(wayland_generated_dir ${CMAKE_CURRENT_BINARY_DIR}/wayland-protocols)
file(MAKE_DIRECTORY ${wayland_generated_dir})
set(wayland_protocol_sources)
foreach(protocol virtual-keyboard-unstable-v1 wlr-virtual-pointer-unstable-v1 wlr-screencopy-unstable-v1
                 wlr-data-control-unstable-v1 wlr-foreign-toplevel-management-unstable-v1
                 kde-fake-input xdg-output-unstable-v1)
  set(xml ${wayland_protocol_dir}/${protocol}.xml)
  set(header ${wayland_generated_dir}/${protocol}-client-protocol.h)
  set(code ${wayland_generated_dir}/${protocol}-protocol.c)
  add_custom_command(OUTPUT ${header} COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${header} DEPENDS ${xml})
  add_custom_command(OUTPUT ${code} COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${code} DEPENDS ${xml})
  list(APPEND wayland_protocol_sources ${header} ${code})
endforeach()

add_library(tarnwick_wayland_protocols STATIC ${wayland_protocol_sources})
set_target_properties(tarnwick_wayland_protocols PROPERTIES UNITY_BUILD OFF LINKER_LANGUAGE C)
target_include_directories(tarnwick_wayland_protocols PUBLIC ${wayland_generated_dir})
target_link_libraries(tarnwick_wayland_protocols PUBLIC PkgConfig::WAYLAND)

add_library(tarnwick_wayland STATIC
  platform/wayland/display.cpp
  platform/wayland/outputs.cpp
  platform/wayland/keymap.cpp
  platform/wayland/text_strokes.cpp
  platform/wayland/virtual_keyboard.cpp
  platform/wayland/keyboard.cpp
  platform/wayland/virtual_pointer.cpp
  platform/wayland/events.cpp
  platform/wayland/screencopy.cpp
  platform/wayland/capture.cpp
  platform/wayland/input_sources.cpp
  platform/wayland/pipe_transfer.cpp
  platform/wayland/clipboard_thread.cpp
  platform/wayland/selection_steps.cpp
  platform/wayland/selection_device.cpp
  platform/wayland/selection_owner.cpp
  platform/wayland/selection_reader.cpp
  platform/wayland/pasteboard.cpp
)
# What every Linux desktop shares (key places, pixels, the clipboard's type
# names, the service thread) comes from the Linux layer: no X11 here.
target_link_libraries(tarnwick_wayland PUBLIC tarnwick_companion tarnwick_linux
                                              tarnwick_wayland_protocols)

if(TARNWICK_TESTS)
  add_executable(wayland_tests
    platform/wayland/keymap_test.cpp
    platform/wayland/text_strokes_test.cpp
    platform/wayland/capture_test.cpp
    platform/wayland/outputs_test.cpp
    platform/wayland/selection_steps_test.cpp
    platform/wayland/pipe_transfer_test.cpp
  )
  target_link_libraries(wayland_tests PRIVATE tarnwick_wayland GTest::gtest_main)
  gtest_discover_tests(wayland_tests DISCOVERY_MODE PRE_TEST)
endif()
