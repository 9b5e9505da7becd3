# A private session bus of the test's own, on which nothing can be started: the stand-in
# notification service is the only one there, and only while a test runs it.
set_target_properties(${TEST_TARGET} PROPERTIES CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/tests/fakes/with-keyring.sh;--no-keyring")
