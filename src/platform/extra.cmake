# The bundle's identity is compiled in, like a property list inside the application.
qt_add_resources(${LIB_TARGET} skerrow_buildinfo PREFIX /skerrow FILES buildinfo.json)

# The build folder is laid out like a bundle: the resources are staged in <build>/share/skerrow as
# the bundle's install puts them (src/shell/bundle.cmake: all but the compiled-in symbols, modes
# kept), and the `engine` target puts the engine in <build>/libexec/skerrow (src/shell/engine.cmake).
# A program run from the build (bin/skerrow, a test, a benchmark) then finds the helper's files by
# the bundle's own rule, which never leads out of the build folder. Staging is part of every build
# of this library, so whatever reads the resources at run time finds them current; file(COPY)
# skips what is already there, and nothing runs when no resource changed.
set(staged_resources ${PROJECT_BINARY_DIR}/share/skerrow)
set(stage_script ${PROJECT_BINARY_DIR}/generated/stage-resources.cmake)
set(stage_stamp ${PROJECT_BINARY_DIR}/generated/stage-resources.stamp)
file(GLOB_RECURSE resource_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/*)
list(FILTER resource_files EXCLUDE REGEX "/resources/symbols/")
file(CONFIGURE OUTPUT ${stage_script} CONTENT "\
file(COPY [==[${PROJECT_SOURCE_DIR}/resources/]==] DESTINATION [==[${staged_resources}]==]
    USE_SOURCE_PERMISSIONS PATTERN symbols EXCLUDE)
file(TOUCH [==[${stage_stamp}]==])
")
add_custom_command(OUTPUT ${stage_stamp}
    COMMAND ${CMAKE_COMMAND} -P ${stage_script}
    DEPENDS ${resource_files} ${stage_script}
    COMMENT "Staging the resources in ${staged_resources}"
    VERBATIM)
add_custom_target(skerrow_resources ALL DEPENDS ${stage_stamp})
add_dependencies(${LIB_TARGET} skerrow_resources)
target_compile_definitions(${LIB_TARGET} PRIVATE SKERROW_BUILD_RESOURCES="${staged_resources}")
