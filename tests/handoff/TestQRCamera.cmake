# The test draws the codes it shows the camera with libqrencode.
target_link_libraries(${TEST_TARGET} PRIVATE PkgConfig::QRENCODE)
