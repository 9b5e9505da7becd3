# Puts sing-box, the engine the network helper runs, into a bundle. The install step includes it
# (src/shell/engine.cmake); the build's `engine` target and tests run it on its own with
# `cmake -D... -P InstallEngine.cmake`.
#
#   ENGINE_DESTINATION  the folder the engine goes to, as "sing-box" (DESTDIR is honoured), with
#                       its digest file "sing-box.sha256" beside it: the engine's SHA-256 in 64
#                       lowercase hex digits and a newline. The application compares it with the
#                       helper's copy at every launch instead of reading the engine.
#   ENGINE_VERSION, ENGINE_PLATFORM ("linux-amd64"), ENGINE_SHA256
#                       the pinned release: its archive sing-box-<version>-<platform>.tar.gz holds
#                       sing-box-<version>-<platform>/sing-box
#   ENGINE_UNAVAILABLE  set when this build names no release to install, saying why
# and where the engine comes from, the first that is set:
#   ENGINE_BINARY       a local engine, installed as it is (nothing to check it against)
#   ENGINE_ARCHIVE      a local release archive, checked against ENGINE_SHA256
#   ENGINE_URL          where the archive is downloaded from, with CMake's checked download, into
#                       ENGINE_CACHE (kept there for the next install); SKERROW_SING_BOX_URL in
#                       the environment replaces it (a mirror), checked the same way
#
# An archive whose digest differs from the pin stops the install, naming both digests. Without
# an engine (no pin for this machine, a download that fails) the install goes on and says so; a
# bundle without an engine installs a helper that reports that it has none.

set(engine_script "${CMAKE_CURRENT_LIST_FILE}")

# The checked download, in a process of its own: CMake ends a script whose download fails or
# does not match, and the install must go on without network.
if(DEFINED ENGINE_FETCH)
    file(DOWNLOAD "${ENGINE_URL}" "${ENGINE_FETCH}"
        EXPECTED_HASH SHA256=${ENGINE_SHA256}
        TLS_VERIFY ON
        INACTIVITY_TIMEOUT 30
        TIMEOUT 900)
    return()
endif()

if(NOT "$ENV{SKERROW_SING_BOX_URL}" STREQUAL "")
    set(ENGINE_URL "$ENV{SKERROW_SING_BOX_URL}")
endif()

set(engine_target "$ENV{DESTDIR}${ENGINE_DESTINATION}/sing-box")
set(engine_digest "${engine_target}.sha256")
set(engine_release "sing-box ${ENGINE_VERSION} (${ENGINE_PLATFORM})")
# Indented lines reach the terminal as they are, without CMake's reflowing.
set(engine_missing_text "The bundle has no sing-box, so its network helper will report\n\
  The helper has no sing-box. Install a copy of Skerrow that includes it.\n")
set(engine_remedy "To include it, configure with -DSKERROW_SING_BOX_ARCHIVE=<the release archive> or \
-DSKERROW_SING_BOX=<a sing-box program> and install again.")
# An archive that is not the pinned release, with both digests.
macro(engine_refuse what actual)
    message(FATAL_ERROR "${what} is not the pinned ${engine_release}; nothing was installed from it.\n"
        "  its SHA-256:    ${actual}\n"
        "  the pinned one: ${ENGINE_SHA256}\n")
endmacro()

# An engine an earlier install left would not be the one this build names, and its digest would
# vouch for an engine the bundle no longer has.
foreach(engine_left IN ITEMS "${engine_target}" "${engine_digest}")
    if(EXISTS "${engine_left}" OR IS_SYMLINK "${engine_left}")
        file(REMOVE "${engine_left}")
    endif()
endforeach()

# The digest is taken of the copy put in, so that it describes the very bytes the helper's
# install will copy.
macro(engine_install file)
    file(INSTALL "${file}" DESTINATION "${ENGINE_DESTINATION}" RENAME sing-box
        PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    file(SHA256 "${engine_target}" engine_installed_sha256)
    message(STATUS "Installing: ${engine_digest}")
    file(WRITE "${engine_digest}" "${engine_installed_sha256}\n")
    # Whoever runs the bundle reads it, whatever the installer's umask.
    file(CHMOD "${engine_digest}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endmacro()

if(ENGINE_BINARY)
    if(NOT EXISTS "${ENGINE_BINARY}" OR IS_DIRECTORY "${ENGINE_BINARY}")
        message(FATAL_ERROR "SKERROW_SING_BOX names ${ENGINE_BINARY}, which is not a file.")
    endif()
    file(REAL_PATH "${ENGINE_BINARY}" engine_binary)
    execute_process(COMMAND "${engine_binary}" version TIMEOUT 10
        RESULT_VARIABLE engine_ran OUTPUT_VARIABLE engine_says ERROR_QUIET)
    string(REGEX MATCH "^[^\n]*" engine_says "${engine_says}")
    if(NOT engine_ran EQUAL 0 OR engine_says STREQUAL "")
        set(engine_says "nothing, it does not run here")
    endif()
    engine_install("${engine_binary}")
    message(STATUS "The bundle's sing-box is the local ${ENGINE_BINARY}, unchecked; it reports: ${engine_says}")
    return()
endif()

set(engine_inner "sing-box-${ENGINE_VERSION}-${ENGINE_PLATFORM}")

if(ENGINE_ARCHIVE)
    if(ENGINE_UNAVAILABLE)
        message(FATAL_ERROR "SKERROW_SING_BOX_ARCHIVE can't be checked: ${ENGINE_UNAVAILABLE}.")
    endif()
    if(NOT EXISTS "${ENGINE_ARCHIVE}" OR IS_DIRECTORY "${ENGINE_ARCHIVE}")
        message(FATAL_ERROR "SKERROW_SING_BOX_ARCHIVE names ${ENGINE_ARCHIVE}, which is not a file.")
    endif()
    file(SHA256 "${ENGINE_ARCHIVE}" engine_actual)
    if(NOT engine_actual STREQUAL ENGINE_SHA256)
        engine_refuse("${ENGINE_ARCHIVE}" "${engine_actual}")
    endif()
    set(engine_archive "${ENGINE_ARCHIVE}")
else()
    if(ENGINE_UNAVAILABLE)
        # Without a pin there is nothing to check an archive against.
        message(WARNING "${ENGINE_UNAVAILABLE}.\n${engine_missing_text}"
            "To include it, configure with -DSKERROW_SING_BOX=<a sing-box program> and install again.")
        return()
    endif()
    set(engine_archive "${ENGINE_CACHE}/${engine_inner}.tar.gz")
    if(EXISTS "${engine_archive}")
        file(SHA256 "${engine_archive}" engine_actual)
        if(NOT engine_actual STREQUAL ENGINE_SHA256)
            file(REMOVE "${engine_archive}")
        endif()
    endif()
    if(NOT EXISTS "${engine_archive}")
        message(STATUS "Downloading ${engine_release} from ${ENGINE_URL}")
        file(MAKE_DIRECTORY "${ENGINE_CACHE}")
        # A name of its own, so installs side by side never write one file; renamed once checked.
        string(RANDOM LENGTH 12 engine_tag)
        set(engine_part "${engine_archive}.part-${engine_tag}")
        execute_process(COMMAND "${CMAKE_COMMAND}" "-DENGINE_FETCH=${engine_part}" "-DENGINE_URL=${ENGINE_URL}"
            "-DENGINE_SHA256=${ENGINE_SHA256}" -P "${engine_script}"
            RESULT_VARIABLE engine_fetched OUTPUT_VARIABLE engine_fetch_says ERROR_VARIABLE engine_fetch_says)
        if(engine_fetched EQUAL 0)
            file(RENAME "${engine_part}" "${engine_archive}")
        else()
            file(REMOVE "${engine_part}")
            # CMake reports a finished download that does not match with status 0 and both
            # digests; anything else is a download that did not finish.
            string(REGEX MATCH "status: \\[([0-9]+);\"([^\"]*)\"\\]" engine_status "${engine_fetch_says}")
            set(engine_code "${CMAKE_MATCH_1}")
            set(engine_reason "${CMAKE_MATCH_2}")
            string(REGEX MATCH "actual hash: \\[([0-9a-f]+)\\]" engine_hash "${engine_fetch_says}")
            set(engine_actual "${CMAKE_MATCH_1}")
            if(engine_code STREQUAL "0" AND engine_actual)
                engine_refuse("The download from ${ENGINE_URL}" "${engine_actual}")
            endif()
            if(NOT engine_reason)
                string(STRIP "${engine_fetch_says}" engine_reason)
                string(REGEX MATCH "[^\n]*$" engine_reason "${engine_reason}")
            endif()
            message(WARNING "${engine_release} couldn't be downloaded from ${ENGINE_URL}: ${engine_reason}.\n"
                "${engine_missing_text}${engine_remedy}")
            return()
        endif()
    endif()
endif()

string(RANDOM LENGTH 12 engine_tag)
set(engine_unpacked "${ENGINE_CACHE}/unpack-${engine_tag}")
file(REMOVE_RECURSE "${engine_unpacked}")
file(ARCHIVE_EXTRACT INPUT "${engine_archive}" DESTINATION "${engine_unpacked}" PATTERNS "${engine_inner}/sing-box")
set(engine_file "${engine_unpacked}/${engine_inner}/sing-box")
if(NOT EXISTS "${engine_file}" OR IS_SYMLINK "${engine_file}" OR IS_DIRECTORY "${engine_file}")
    file(REMOVE_RECURSE "${engine_unpacked}")
    message(FATAL_ERROR "${engine_archive} holds no ${engine_inner}/sing-box.")
endif()
engine_install("${engine_file}")
file(REMOVE_RECURSE "${engine_unpacked}")
