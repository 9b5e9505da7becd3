# The built program and the screenshot script, run for real on X servers of their own.
set_target_properties(${TEST_TARGET} PROPERTIES CROSSCOMPILING_EMULATOR
    "${PROJECT_SOURCE_DIR}/tests/fakes/with-display.sh")
target_compile_definitions(${TEST_TARGET} PRIVATE SKERROW_PROGRAM="$<TARGET_FILE:skerrow>")
add_dependencies(${TEST_TARGET} skerrow)
set(TEST_TIMEOUT 600)
# The longest tests of the suite: started first, they run beside the others rather than after them.
list(APPEND TEST_PROPERTIES COST 1000)
