# Benchmarks of tarnwick-companion.
