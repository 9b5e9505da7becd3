# A session bus on which no secret service runs or can be started.
set_target_properties(${TEST_TARGET} PROPERTIES CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/tests/fakes/with-keyring.sh;--no-keyring")
