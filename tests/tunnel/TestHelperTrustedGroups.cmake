# Each test adds accounts and groups of its own to an account database that vanishes with it.
set_target_properties(${TEST_TARGET} PROPERTIES CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/tests/fakes/with-accounts.sh")
list(APPEND TEST_PROPERTIES LABELS root)
