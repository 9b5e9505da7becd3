# A real secret service: a private session bus with an unlocked GNOME keyring per test.
set_target_properties(${TEST_TARGET} PROPERTIES CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/tests/fakes/with-keyring.sh")
