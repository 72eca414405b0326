# Benchmarks of tarnwick-privileged-command.
