# Installs into a scratch prefix and builds the Debian package into a scratch
# directory from this build tree, and checks both there; the machine itself
# is never changed.
add_test(NAME debian_package
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_package.sh ${PROJECT_BINARY_DIR})
set_tests_properties(debian_package PROPERTIES TIMEOUT 300)
