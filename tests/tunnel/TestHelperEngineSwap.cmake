# No other test runs beside this one. Each swap takes the lock that path look-ups all over the
# machine wait on, and each of its two hundred installs starts some twenty-five processes: beside
# it, on two processors, tests that log in over ssh ran several times slower than alone.
list(APPEND TEST_PROPERTIES RUN_SERIAL TRUE)
