# The application's side runs as a program of its own (skerrow_adminrun) under an unprivileged
# account; the namespaces, accounts and services around it need root.
add_dependencies(${TEST_TARGET} skerrow_adminrun)
target_compile_definitions(${TEST_TARGET} PRIVATE SKERROW_ADMINRUN="$<TARGET_FILE:skerrow_adminrun>")
list(APPEND TEST_PROPERTIES LABELS root)
