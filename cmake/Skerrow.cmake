# Shared build rules. Every folder under src/ is one static library named after it; every
# Test*.cpp under tests/<folder>/ is one test program. Sources are globbed so that adding a
# file never means editing a list somebody else is editing too.

function(skerrow_warnings target)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Werror -Wnon-virtual-dtor -Woverloaded-virtual -Wno-error=deprecated-declarations)
    target_compile_definitions(${target} PRIVATE QT_NO_CAST_TO_ASCII QT_NO_KEYWORDS QT_NO_FOREACH)
endfunction()

# skerrow_library(<name> [DIR <dir>] DEPS <targets...>)
# Builds <dir>/*.cpp (default: this folder) into the static library skerrow_<name>; headers are
# included as "<folder>/Header.h" from the src/ root, which keeps the layering visible at every
# include.
function(skerrow_library name)
    cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
    if(NOT ARG_DIR)
        set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
    file(GLOB sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp ${ARG_DIR}/*.h ${ARG_DIR}/*.qrc)
    if(NOT sources)
        add_library(skerrow_${name} INTERFACE)
        target_include_directories(skerrow_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
        target_link_libraries(skerrow_${name} INTERFACE ${ARG_DEPS})
        return()
    endif()
    add_library(skerrow_${name} STATIC ${sources})
    skerrow_autogen_follows_glob(skerrow_${name} "${sources}")
    target_include_directories(skerrow_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(skerrow_${name} PUBLIC ${ARG_DEPS})
    skerrow_warnings(skerrow_${name})
    # A per-folder hook for extra settings (resources, defines) that the glob cannot express.
    if(EXISTS ${ARG_DIR}/extra.cmake)
        set(LIB_TARGET skerrow_${name})
        include(${ARG_DIR}/extra.cmake)
    endif()
endfunction()

# With globbed sources, a file added later (a merge, a pull) is unknown to moc's recorded
# dependencies, so an incremental build would skip moc for it and fail to link. When the globbed
# list differs from the one of the last configure, the stamp of the target's moc step is removed,
# which makes the next build run moc again.
function(skerrow_autogen_follows_glob target sources)
    string(SHA1 digest "${sources}")
    if(DEFINED SKERROW_GLOB_${target} AND NOT SKERROW_GLOB_${target} STREQUAL digest)
        file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
    endif()
    set(SKERROW_GLOB_${target} ${digest} CACHE INTERNAL "")
endfunction()
