target_sources(sim_e2e_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/sim/capture_test.cpp)
# The capture tests decode the PNG images they get back.
target_link_libraries(sim_e2e_tests PRIVATE PkgConfig::SPNG)
target_compile_definitions(sim_e2e_tests PRIVATE TARNWICK_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
