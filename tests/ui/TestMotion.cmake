# The settings portal is stood in for on a private session bus where nothing else runs.
set_target_properties(${TEST_TARGET} PROPERTIES CROSSCOMPILING_EMULATOR
    "dbus-run-session;--config-file=${PROJECT_SOURCE_DIR}/tests/fakes/bare-session-bus.conf;--")
