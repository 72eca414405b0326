# Black-box tests of tarnwick-privileged-command.
