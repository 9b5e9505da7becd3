# A real X server (the offscreen platform has no tray) and a private session bus of its own, on
# which the test's stand-in tray host is the only one.
set_target_properties(${TEST_TARGET} PROPERTIES CROSSCOMPILING_EMULATOR
    "${PROJECT_SOURCE_DIR}/tests/fakes/with-display.sh")
