# Both forms of the GNOME Shell extension export the same interface and
# serve the shell versions they claim (read by the host's gjs).
add_test(NAME shell_extension_forms
         COMMAND gjs -m ${CMAKE_CURRENT_LIST_DIR}/check_forms.js ${PROJECT_SOURCE_DIR}/shell-extension)
