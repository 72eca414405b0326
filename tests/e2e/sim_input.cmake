target_sources(sim_e2e_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/sim/input_test.cpp)
