# Installs the built program with `cmake --install` into a temporary folder.
target_compile_definitions(${TEST_TARGET} PRIVATE SKERROW_BUILD_DIR="${PROJECT_BINARY_DIR}")
add_dependencies(${TEST_TARGET} skerrow)
