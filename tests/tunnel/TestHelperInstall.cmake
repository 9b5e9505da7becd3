# The install script runs a few hundred times while another process swaps the engine's names:
# the longest suites here start first.
list(APPEND TEST_PROPERTIES COST 500)
