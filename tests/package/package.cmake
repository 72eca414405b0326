# Builds the Debian package from this build tree into a scratch directory and
# checks it there; the machine itself is never changed.
add_test(NAME debian_package
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_package.sh ${PROJECT_BINARY_DIR})
set_tests_properties(debian_package PROPERTIES TIMEOUT 300)
