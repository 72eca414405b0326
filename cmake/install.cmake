# What `cmake --install` puts where, and the Debian package CPack builds from
# it. Paths are relative to the install prefix (/usr in the package).
include(GNUInstallDirs)

# Installing (and so packaging) takes the tree as it is built; it must not
# start a build of its own, least of all while the tests run on that tree.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS tarnwick-companion tarnwick-companion-sim tarnwick-mcp
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Started as root by the host; it checks its own effective user id, so it is
# never set-user-id.
install(TARGETS tarnwick-privileged-command
        RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR}
        PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(tarnwick_docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/tarnwick)
# Every document and example scene (with the images scenes may name); the
# man pages go their own way below.
install(FILES README.md DESTINATION ${tarnwick_docdir})
install(DIRECTORY docs/ DESTINATION ${tarnwick_docdir}
        FILES_MATCHING PATTERN "*.md" PATTERN "*.json" PATTERN "*.png" PATTERN "man" EXCLUDE)

# The GNOME Shell extension the companion talks to in a GNOME session; the
# shell finds it under its uuid in any data directory. Of its two forms
# (shell-extension/gnome43 for GNOME 43-44, gnome45 for 45-49) the one the
# installed gnome-shell loads goes in: the shell found when the tree is
# configured, as a distribution builds a package for its own shell. Without
# a gnome-shell the 45-49 form goes in. TARNWICK_SHELL_EXTENSION overrides.
set(tarnwick_shell_form gnome45)
find_program(TARNWICK_GNOME_SHELL gnome-shell)
if(TARNWICK_GNOME_SHELL)
  execute_process(COMMAND ${TARNWICK_GNOME_SHELL} --version OUTPUT_VARIABLE tarnwick_shell_version
                  ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(tarnwick_shell_version MATCHES "([0-9]+)\\." AND CMAKE_MATCH_1 LESS 45)
    set(tarnwick_shell_form gnome43)
  endif()
endif()
set(TARNWICK_SHELL_EXTENSION ${tarnwick_shell_form} CACHE STRING
    "the shell extension's form to install: gnome43 (GNOME 43-44) or gnome45 (45-49)")
install(FILES shell-extension/${TARNWICK_SHELL_EXTENSION}/metadata.json
              shell-extension/${TARNWICK_SHELL_EXTENSION}/extension.js
              shell-extension/${TARNWICK_SHELL_EXTENSION}/service.js
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/gnome-shell/extensions/companion-shell@tarnwick.org)

# Man pages go in compressed, as Debian keeps them; -n keeps the archive
# free of timestamps so that rebuilds give the same bytes.
# KWin's grant for the companion (KDE Plasma 6): a .desktop file, not shown in
# menus, whose Exec is the installed companion's path, made at install time
# so that it names the prefix actually installed to (the package's /usr too).
install(CODE "
  file(READ \"${PROJECT_SOURCE_DIR}/companion/platform/kde/tarnwick-companion-kwin.desktop.in\" grant)
  string(REPLACE \"@TARNWICK_COMPANION_PATH@\" \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/tarnwick-companion\" grant \"\${grant}\")
  file(WRITE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATAROOTDIR}/applications/tarnwick-companion-kwin.desktop\" \"\${grant}\")
  message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATAROOTDIR}/applications/tarnwick-companion-kwin.desktop\")
")

set(tarnwick_man_pages tarnwick-companion.1 tarnwick-companion-sim.1 tarnwick-mcp.1 tarnwick-privileged-command.8)
set(tarnwick_man_outputs)
foreach(page ${tarnwick_man_pages})
  set(source ${PROJECT_SOURCE_DIR}/docs/man/${page})
  set(output ${PROJECT_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND gzip -9nc ${source} > ${output}
    DEPENDS ${source} VERBATIM)
  list(APPEND tarnwick_man_outputs ${output})
  string(REGEX REPLACE ".*\\." "" section ${page})
  install(FILES ${output} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
add_custom_target(tarnwick_man_pages ALL DEPENDS ${tarnwick_man_outputs})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwick)
# The same version that "info" reports; the package check compares the two.
set(CPACK_PACKAGE_VERSION 0.1.0)
set(CPACK_PACKAGE_CONTACT "tarnwick maintainers <maintainers@users.noreply.c-seed-e7693742.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop-automation server and privileged command runner for a host application")
set(CPACK_PACKAGE_DESCRIPTION
    "tarnwick-companion answers JSON requests, one a line on standard input, that inspect and drive\n"
    "the desktop: applications, windows, screen capture, mouse and keyboard, controls and menus.\n"
    "tarnwick-privileged-command runs one allow-listed system tool as root under time, output and\n"
    "cancellation limits. tarnwick-companion-sim serves the same requests on a simulated desktop\n"
    "loaded from a scene file, for testing hosts without a desktop. tarnwick-mcp offers the same\n"
    "desktop to AI agents as a Model Context Protocol server over standard input and output.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends comes from the shared libraries the programs link, whatever they are.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
