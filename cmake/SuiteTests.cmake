# One ctest test per GoogleTest suite of a program, found when ctest first runs after the program
# was built, as gtest_discover_tests does in its PRE_TEST mode.
#
# A test process pays for its start (loading the program and Qt, the sanitizers' set-up, the
# application object) and for the quiet spell its main waits out at the end, which together cost
# more than most single tests. A suite's tests share a fixture and are written to run one after
# another, so a process per suite keeps that cost to a few hundred processes instead of a few
# thousand. A failure still names its test in the suite's output.
#
# This file is included twice: by the build, where skerrow_suite_tests() writes the file that
# ctest includes, and by that file at ctest time, where skerrow_suite_tests_list() lists the
# program's suites and adds them.

set(SKERROW_SUITE_TESTS_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

# skerrow_suite_tests(<target> PREFIX <prefix> TIMEOUT <seconds per test> [PROPERTIES <name value>...])
function(skerrow_suite_tests target)
    cmake_parse_arguments(ARG "" "PREFIX;TIMEOUT" "PROPERTIES" ${ARGN})
    set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
    set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake)
    # The properties go through as one bracketed list, so a value with spaces or an "=" arrives
    # as it was written.
    file(GENERATE OUTPUT ${include_file} CONTENT
"include([==[${SKERROW_SUITE_TESTS_SCRIPT}]==])
skerrow_suite_tests_list(
    PROGRAM [==[$<TARGET_FILE:${target}>]==]
    WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==]
    LIST_FILE [==[${list_file}]==]
    SOURCE [==[${include_file}]==]
    PREFIX [==[${ARG_PREFIX}]==]
    TIMEOUT ${ARG_TIMEOUT}
    PROPERTIES [==[${ARG_PROPERTIES}]==])
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# At ctest time: lists the program's suites into LIST_FILE when it is out of date, then includes
# it. A suite's time limit is the per-test limit for each of its tests, within an
# hour; its cost (ctest starts costlier tests first) is its number of tests.
function(skerrow_suite_tests_list)
    # Read from the arguments as given: through ${ARGN} the properties' one list would fall apart
    # at its semicolons, leaving only the first name.
    cmake_parse_arguments(PARSE_ARGV 0 ARG "" "PROGRAM;WORKING_DIRECTORY;LIST_FILE;SOURCE;PREFIX;TIMEOUT;PROPERTIES" "")
    if(NOT EXISTS "${ARG_PROGRAM}")
        # Not built: one test that says so, as a missing program would under add_test.
        add_test("${ARG_PREFIX}NOT_BUILT" "${ARG_PROGRAM}")
        return()
    endif()
    # Listed again after a rebuild, or when the prefix or time limit changed with the build's set-up.
    if(NOT EXISTS "${ARG_LIST_FILE}" OR "${ARG_PROGRAM}" IS_NEWER_THAN "${ARG_LIST_FILE}"
        OR "${ARG_SOURCE}" IS_NEWER_THAN "${ARG_LIST_FILE}")
        execute_process(COMMAND "${ARG_PROGRAM}" --gtest_list_tests
            WORKING_DIRECTORY "${ARG_WORKING_DIRECTORY}"
            TIMEOUT 60
            OUTPUT_VARIABLE listing
            ERROR_VARIABLE errors
            RESULT_VARIABLE result)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "Listing the tests of ${ARG_PROGRAM} failed (${result}):\n${listing}${errors}")
        endif()
        string(REPLACE "\n" ";" lines "${listing}")
        set(script "")
        set(suite "")
        set(count 0)
        # A suite line is "Suite." or "Suite.  # TypeParam = ..."; its tests follow, indented.
        foreach(line IN LISTS lines ITEMS "END.")
            if(line MATCHES "^([^ #][^ ]*)\\.(  #.*)?$")
                if(NOT suite STREQUAL "" AND count GREATER 0)
                    math(EXPR timeout "${ARG_TIMEOUT} * ${count}")
                    if(timeout GREATER 3600)
                        set(timeout 3600)
                    endif()
                    set(name "${ARG_PREFIX}${suite}")
                    string(APPEND script
                        "add_test([==[${name}]==] [==[${ARG_PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
                        "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${ARG_WORKING_DIRECTORY}]==] "
                        "TIMEOUT ${timeout} COST ${count})\n"
                        "if(properties)\n  set_tests_properties([==[${name}]==] PROPERTIES \${properties})\nendif()\n")
                endif()
                set(suite "${CMAKE_MATCH_1}")
                set(count 0)
            elseif(line MATCHES "^  [^ ]")
                math(EXPR count "${count} + 1")
            endif()
        endforeach()
        file(WRITE "${ARG_LIST_FILE}" "${script}")
    endif()
    set(properties ${ARG_PROPERTIES})
    include("${ARG_LIST_FILE}")
endfunction()
