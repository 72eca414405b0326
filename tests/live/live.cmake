# Live-desktop tests: the built tarnwick-companion on a private desktop that
# each test program starts itself (scripts/desktop: X11, or a headless sway),
# with real GTK applications and the X server or the compositor as the
# oracle. One ctest test per program, so the desktop starts once per run of
# a program; the tests never skip.
pkg_check_modules(LIVE_XCB REQUIRED IMPORTED_TARGET xcb)
# The GNOME tests call the shell extension with libdbus.
pkg_check_modules(LIVE_DBUS REQUIRED IMPORTED_TARGET dbus-1)

set(live_dir ${PROJECT_SOURCE_DIR}/tests/live)
add_library(tarnwick_live_harness STATIC
  ${live_dir}/harness/capture_png.cpp
  ${live_dir}/harness/companion_session.cpp
  ${live_dir}/harness/control_probe.cpp
  ${live_dir}/harness/desktop_app.cpp
  ${live_dir}/harness/display_config.cpp
  ${live_dir}/harness/kwin_observer.cpp
  ${live_dir}/harness/live_desktop.cpp
  ${live_dir}/harness/live_process.cpp
  ${live_dir}/harness/live_test.cpp
  ${live_dir}/harness/monitor_cast.cpp
  ${live_dir}/harness/probe.cpp
  ${live_dir}/harness/remote_desktop.cpp
  ${live_dir}/harness/shell_extension.cpp
  ${live_dir}/harness/sway_observer.cpp
  ${live_dir}/harness/x_observer.cpp
)
target_include_directories(tarnwick_live_harness PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_definitions(tarnwick_live_harness PRIVATE
  TARNWICK_LIVE_COMPANION="$<TARGET_FILE:tarnwick-companion>"
  TARNWICK_LIVE_DESKTOP_SCRIPT="${PROJECT_SOURCE_DIR}/scripts/desktop"
  TARNWICK_LIVE_KWIN_QUERY="${PROJECT_SOURCE_DIR}/scripts/kde/kwin-query"
  TARNWICK_LIVE_PROBE_APP="${live_dir}/apps/probe_app.py"
  TARNWICK_LIVE_AX_STATE="${live_dir}/apps/ax_state.py")
target_link_libraries(tarnwick_live_harness PUBLIC
  GTest::gtest nlohmann_json::nlohmann_json PkgConfig::LIVE_XCB PkgConfig::LIVE_DBUS Threads::Threads
  PkgConfig::SPNG tarnwick_common)

foreach(program input desktop clipboard capture layouts accessibility menus sway_desktop sway_input sway_services sway_windows
    sway_displays x11_displays
    gnome_desktop gnome_extension gnome_input gnome_clipboard gnome_windows gnome_companion gnome_restart
    kde_companion kde_restart)
  add_executable(live_${program}_tests ${live_dir}/${program}_test.cpp)
  target_link_libraries(live_${program}_tests PRIVATE tarnwick_live_harness)
  add_dependencies(live_${program}_tests tarnwick-companion)
  add_test(NAME live_${program} COMMAND live_${program}_tests)
  set_tests_properties(live_${program} PROPERTIES LABELS live TIMEOUT 240)
endforeach()
# The capture tests decode the companion's PNG images themselves.
target_link_libraries(live_capture_tests PRIVATE PkgConfig::SPNG)
# A clipboard owner on wlroots compositors that shares no code with the
# companion but the protocol's generated bindings.
add_executable(wl_clip_owner ${live_dir}/apps/wl_clip_owner.cpp)
target_link_libraries(wl_clip_owner PRIVATE tarnwick_wayland_protocols)
add_dependencies(live_sway_services_tests wl_clip_owner)
target_compile_definitions(live_sway_services_tests PRIVATE TARNWICK_LIVE_CLIP_OWNER="$<TARGET_FILE:wl_clip_owner>")
# The GNOME tests start their own applications and the script's `app`.
foreach(program gnome_desktop gnome_extension gnome_input gnome_clipboard gnome_windows gnome_companion gnome_restart
    kde_companion kde_restart)
  target_compile_definitions(live_${program}_tests PRIVATE
    TARNWICK_LIVE_DESKTOP_SCRIPT="${PROJECT_SOURCE_DIR}/scripts/desktop"
    TARNWICK_LIVE_PROBE_APP="${live_dir}/apps/probe_app.py"
    TARNWICK_LIVE_COLOR_APP="${live_dir}/apps/wayland_color_app.py")
endforeach()
# The GNOME input and clipboard tests drive the companion's mutter services
# directly, on their own session of mutter's remote desktop.
foreach(program gnome_input gnome_clipboard)
  target_link_libraries(live_${program}_tests PRIVATE tarnwick_mutter)
endforeach()
# Screen-cast frames taken by the test itself, from a cast it starts.
add_executable(live_gnome_capture_tests ${live_dir}/gnome_capture_test.cpp)
target_link_libraries(live_gnome_capture_tests PRIVATE tarnwick_live_harness tarnwick_pipewire
                      tarnwick_pipewire_record_monitor)
add_test(NAME live_gnome_capture COMMAND live_gnome_capture_tests)
set_tests_properties(live_gnome_capture PROPERTIES LABELS live TIMEOUT 240)
# Two monitors, one at scale 2: the companion against mutter's display
# configuration, the test's own casts of each monitor and the probes.
add_executable(live_gnome_displays_tests ${live_dir}/gnome_displays_test.cpp)
target_link_libraries(live_gnome_displays_tests PRIVATE tarnwick_live_harness tarnwick_pipewire)
add_dependencies(live_gnome_displays_tests tarnwick-companion)
target_compile_definitions(live_gnome_displays_tests PRIVATE TARNWICK_LIVE_PROBE_APP="${live_dir}/apps/probe_app.py")
add_test(NAME live_gnome_displays COMMAND live_gnome_displays_tests)
set_tests_properties(live_gnome_displays PROPERTIES LABELS live TIMEOUT 240)
set(tarnwick_gnome48_programs gnome_desktop gnome_extension gnome_input gnome_clipboard gnome_windows gnome_companion
    gnome_restart gnome_capture gnome_displays)
# The same GNOME programs a second time, on gnome-shell 48 in its Debian 13
# root (scripts/desktop start --gnome48). scripts/test builds the root before
# any test runs, so no test's timeout includes that build.
foreach(program ${tarnwick_gnome48_programs})
  add_test(NAME live_${program}_48 COMMAND live_${program}_tests)
  set_tests_properties(live_${program}_48 PROPERTIES LABELS live TIMEOUT 240 ENVIRONMENT TARNWICK_LIVE_GNOME=48)
endforeach()
