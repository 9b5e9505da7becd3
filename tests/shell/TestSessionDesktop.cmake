# A private session bus of its own, on which nothing can be started on demand: the test's stand-in
# services are the only ones there.
set_target_properties(${TEST_TARGET} PROPERTIES CROSSCOMPILING_EMULATOR
    "dbus-run-session;--config-file=${PROJECT_SOURCE_DIR}/tests/fakes/bare-session-bus.conf;--")
