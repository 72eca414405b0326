# Black-box tests of tarnwick-companion.
