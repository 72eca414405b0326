target_sources(sim_e2e_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/sim/queries_test.cpp)
