# The build folder, which a program run from the build takes for its bundle.
target_compile_definitions(${TEST_TARGET} PRIVATE SKERROW_BUILD_DIR="${PROJECT_BINARY_DIR}")
