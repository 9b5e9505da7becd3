# The bundle's identity is compiled in, like a property list inside the application.
qt_add_resources(${LIB_TARGET} skerrow_buildinfo PREFIX /skerrow FILES buildinfo.json)
# A program run from the build tree reads the resources of the source tree it was built from.
target_compile_definitions(${LIB_TARGET} PRIVATE SKERROW_SOURCE_RESOURCES="${PROJECT_SOURCE_DIR}/resources")
