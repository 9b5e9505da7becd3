# The whole interview runs inside the real panel page.
target_link_libraries(${TEST_TARGET} PRIVATE skerrow_shell)
