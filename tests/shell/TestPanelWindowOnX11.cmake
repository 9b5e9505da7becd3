# A real X server: the window states are read back from it.
set_target_properties(${TEST_TARGET} PROPERTIES CROSSCOMPILING_EMULATOR
    "${PROJECT_SOURCE_DIR}/tests/fakes/with-display.sh")
target_link_libraries(${TEST_TARGET} PRIVATE PkgConfig::XCB)
