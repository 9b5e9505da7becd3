# The engine: `cmake --install` puts sing-box, which the network helper runs, into the bundle as
# <folder>/libexec/skerrow/sing-box, with its digest beside it as sing-box.sha256
# (cmake/InstallEngine.cmake); the `engine` target does the same for the build folder. The release
# is the one the build identity pins, the same the servers install (singBoxVersion, and
# singBoxSHA256 per platform).
# By default it is downloaded and checked against the pinned digest, and kept in
# <build>/sing-box/ for later installs. For machines without network:
#   -DSKERROW_SING_BOX_ARCHIVE=<file>  the release archive, checked against the same digest
#   -DSKERROW_SING_BOX=<file>          a sing-box program, put in as it is
# SKERROW_SING_BOX_URL in the environment of `cmake --install` (or of the build of `engine`)
# downloads the same archive from another address (a mirror); it is checked the same way.

set(SKERROW_SING_BOX_ARCHIVE "" CACHE FILEPATH
    "A local sing-box release archive for the bundle, checked against the pinned digest")
set(SKERROW_SING_BOX "" CACHE FILEPATH "A local sing-box program for the bundle, put in unchecked")

set(engine_platform "")
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    set(engine_platform linux-amd64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
    set(engine_platform linux-arm64)
endif()
set(engine_version "")
set(engine_sha256 "")
set(engine_unavailable "")
if(NOT engine_platform)
    set(engine_unavailable "sing-box has no release for this processor (${CMAKE_SYSTEM_PROCESSOR})")
else()
    string(JSON engine_version ERROR_VARIABLE version_error GET "${build_info}" singBoxVersion)
    string(JSON engine_sha256 ERROR_VARIABLE digest_error GET "${build_info}" singBoxSHA256 ${engine_platform})
    if(version_error OR digest_error OR NOT engine_version MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$"
        OR NOT engine_sha256 MATCHES "^[0-9a-f]+$")
        set(engine_unavailable "The build identity pins no sing-box release for ${engine_platform}")
    else()
        string(LENGTH "${engine_sha256}" digest_length)
        if(NOT digest_length EQUAL 64)
            set(engine_unavailable "The build identity pins no sing-box release for ${engine_platform}")
        endif()
    endif()
endif()
set(engine_url "https://github.com/SagerNet/sing-box/releases/download/v${engine_version}/sing-box-${engine_version}-${engine_platform}.tar.gz")

# What the step is given, the same for the bundle's install and for the build folder's engine.
set(engine_settings
    ENGINE_VERSION engine_version
    ENGINE_PLATFORM engine_platform
    ENGINE_SHA256 engine_sha256
    ENGINE_UNAVAILABLE engine_unavailable
    ENGINE_BINARY SKERROW_SING_BOX
    ENGINE_ARCHIVE SKERROW_SING_BOX_ARCHIVE
    ENGINE_URL engine_url
    ENGINE_CACHE engine_cache)
set(engine_cache ${PROJECT_BINARY_DIR}/sing-box)
set(engine_code "")
set(engine_arguments "")
while(engine_settings)
    list(POP_FRONT engine_settings setting variable)
    string(APPEND engine_code "    set(${setting} [==[${${variable}}]==])\n")
    list(APPEND engine_arguments "-D${setting}=${${variable}}")
endwhile()

install(CODE "
    set(ENGINE_DESTINATION \"\${CMAKE_INSTALL_PREFIX}\")
    if(NOT IS_ABSOLUTE \"\${ENGINE_DESTINATION}\")
        get_filename_component(ENGINE_DESTINATION \"\${ENGINE_DESTINATION}\" ABSOLUTE)
    endif()
    string(APPEND ENGINE_DESTINATION /libexec/skerrow)
${engine_code}    include([==[${PROJECT_SOURCE_DIR}/cmake/InstallEngine.cmake]==])
")

# The build folder is laid out as a bundle (its resources are staged in <build>/share/skerrow by
# src/platform/extra.cmake), so a program run from it finds the engine by the bundle's own rule in
# <build>/libexec/skerrow. `cmake --build <build> --target engine` puts it there; it is not part of
# the default build because it may download. DESTDIR is for installs only: the engine goes into
# this build folder whatever the environment says.
add_custom_target(engine
    COMMAND ${CMAKE_COMMAND} -E env --unset=DESTDIR
        ${CMAKE_COMMAND} -DENGINE_DESTINATION=${PROJECT_BINARY_DIR}/libexec/skerrow ${engine_arguments}
        -P ${PROJECT_SOURCE_DIR}/cmake/InstallEngine.cmake
    COMMENT "Putting sing-box into ${PROJECT_BINARY_DIR}/libexec/skerrow"
    VERBATIM)
