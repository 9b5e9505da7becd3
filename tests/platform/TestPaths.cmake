# The build folder, where the resources are staged for programs run from the build.
target_compile_definitions(${TEST_TARGET} PRIVATE SKERROW_BUILD_DIR="${PROJECT_BINARY_DIR}")
