# Benchmarks of the accessibility handlers on the simulated desktop.

# The snapshot walk of a 20000-element window against a plain walk that
# reads only roles, in the same run.
add_executable(bench_ax_tree ax/tree_walk.cpp)
target_link_libraries(bench_ax_tree PRIVATE tarnwick_sim)
