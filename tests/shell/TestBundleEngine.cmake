# Runs the bundle's engine step (cmake/InstallEngine.cmake) with the cmake that builds this tree.
target_compile_definitions(${TEST_TARGET} PRIVATE SKERROW_CMAKE="${CMAKE_COMMAND}")
