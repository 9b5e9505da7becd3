# The probes run inside namespaces through the small probe program; the namespaces need root.
add_dependencies(${TEST_TARGET} skerrow_netprobe)
target_compile_definitions(${TEST_TARGET} PRIVATE SKERROW_NETPROBE="$<TARGET_FILE:skerrow_netprobe>")
list(APPEND TEST_PROPERTIES LABELS root)
