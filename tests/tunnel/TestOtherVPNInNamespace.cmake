# The network check samples a network namespace of the test's own; namespaces need root.
list(APPEND TEST_PROPERTIES LABELS root)
