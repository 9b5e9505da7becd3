# The built program, started under an X server and on a session bus of the test's own.
set_target_properties(${TEST_TARGET} PROPERTIES CROSSCOMPILING_EMULATOR
    "${PROJECT_SOURCE_DIR}/tests/fakes/with-display.sh")
target_compile_definitions(${TEST_TARGET} PRIVATE SKERROW_PROGRAM="$<TARGET_FILE:skerrow>")
add_dependencies(${TEST_TARGET} skerrow)
