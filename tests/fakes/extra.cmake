# A small program that runs one probe and prints its answer. The namespace tests start it inside
# a namespace (ip netns exec), where it sees that namespace's hosts file, resolver and interfaces.
add_executable(skerrow_netprobe ${CMAKE_CURRENT_SOURCE_DIR}/netprobe/NetProbeMain.cpp)
target_link_libraries(skerrow_netprobe PRIVATE skerrow_tunnel skerrow_provider)
target_include_directories(skerrow_netprobe PRIVATE ${PROJECT_SOURCE_DIR}/tests)
skerrow_warnings(skerrow_netprobe)

# Fakes that run the helper's scripts find them in the source tree.
target_compile_definitions(skerrow_fakes PRIVATE SKERROW_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

# The stand-in notification service and tray host answer on a session bus of the test's own; the
# tray host reads the images it is shown.
target_link_libraries(skerrow_fakes PUBLIC Qt6::DBus Qt6::Gui)

# The builder's stand-ins (provider client, SSH runner, secret store, build host) implement
# interfaces of the provider and builder layers.
target_link_libraries(skerrow_fakes PUBLIC skerrow_builder)

# The tunnel model's graph with stand-ins (TunnelGraph) is made of the tunnel layer.
target_link_libraries(skerrow_fakes PUBLIC skerrow_tunnel)

# The application's side of the administrator path as a program of its own, so that the test
# of the real pkexec can run it as an unprivileged account.
add_executable(skerrow_adminrun ${CMAKE_CURRENT_SOURCE_DIR}/adminrun/AdminRunMain.cpp)
target_link_libraries(skerrow_adminrun PRIVATE skerrow_fakes skerrow_tunnel)
target_include_directories(skerrow_adminrun PRIVATE ${PROJECT_SOURCE_DIR}/tests)
skerrow_warnings(skerrow_adminrun)

# Quits while a tool it started through Shell still runs, for the test that the tool goes too.
add_executable(skerrow_shellexit ${CMAKE_CURRENT_SOURCE_DIR}/shellexit/ShellExitMain.cpp)
target_link_libraries(skerrow_shellexit PRIVATE skerrow_platform)
skerrow_warnings(skerrow_shellexit)
