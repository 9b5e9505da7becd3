# A program of its own quits with a tool still running, and the test looks for the tool after.
add_dependencies(${TEST_TARGET} skerrow_shellexit)
target_compile_definitions(${TEST_TARGET} PRIVATE SKERROW_SHELLEXIT="$<TARGET_FILE:skerrow_shellexit>")
