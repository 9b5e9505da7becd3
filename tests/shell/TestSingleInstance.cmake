# A private session bus on which nothing can be started on demand; the second launches are the
# built program itself.
set_target_properties(${TEST_TARGET} PROPERTIES CROSSCOMPILING_EMULATOR
    "dbus-run-session;--config-file=${PROJECT_SOURCE_DIR}/tests/fakes/bare-session-bus.conf;--")
target_compile_definitions(${TEST_TARGET} PRIVATE SKERROW_PROGRAM="$<TARGET_FILE:skerrow>")
add_dependencies(${TEST_TARGET} skerrow)
