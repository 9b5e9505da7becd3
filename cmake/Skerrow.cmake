# Shared build rules. Every folder under src/ is one static library named after it; every
# Test*.cpp under tests/<folder>/ is one test program. Sources are globbed so that adding a
# file never means editing a list somebody else is editing too.

function(skerrow_warnings target)
    # -Winvalid-pch: a precompiled header that does not fit a file's options is otherwise dropped
    # without a word, and the build silently gets slow again.
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Werror -Wnon-virtual-dtor -Woverloaded-virtual -Wno-error=deprecated-declarations
        -Winvalid-pch)
    target_compile_definitions(${target} PRIVATE QT_NO_CAST_TO_ASCII QT_NO_KEYWORDS QT_NO_FOREACH)
endfunction()

# Precompiled headers: the Qt, QCoro, GoogleTest and standard headers that nearly every file
# includes, parsed once per library and once per kind of test program instead of once per file.
# Only outside headers go in: one of ours would rebuild everything whenever it changed.
option(SKERROW_PRECOMPILE "Precompile the common outside headers" ON)
set(SKERROW_PCH_model
    <QByteArray> <QDateTime> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject> <QList> <QObject>
    <QPointer> <QString> <QStringList> <QTimer> <QUrl> <QCoroTask>
    <algorithm> <chrono> <functional> <memory> <optional>)
set(SKERROW_PCH_view ${SKERROW_PCH_model}
    <QAbstractButton> <QColor> <QFontMetricsF> <QHBoxLayout> <QPainter> <QPainterPath> <QVBoxLayout> <QWidget>)
set(SKERROW_PCH_test ${SKERROW_PCH_model}
    <gtest/gtest.h> <QCoreApplication> <QDir> <QFile> <QFileInfo> <QProcess> <QSignalSpy> <QTemporaryDir> <QTest>)
set(SKERROW_PCH_test_widgets ${SKERROW_PCH_test} ${SKERROW_PCH_view})
# A library with fewer files than this parses its headers fewer times than the header costs.
set(SKERROW_PCH_MIN_FILES 8)

# skerrow_precompile(<target> <model|view|test|test_widgets>) gives the target its own precompiled
# header of that set; skerrow_precompile(<target> REUSE <other>) reuses another target's, which
# needs the same compile options and Qt modules.
function(skerrow_precompile target)
    if(NOT SKERROW_PRECOMPILE)
        return()
    endif()
    cmake_parse_arguments(ARG "" "REUSE" "" ${ARGN})
    if(ARG_REUSE)
        target_precompile_headers(${target} REUSE_FROM ${ARG_REUSE})
    else()
        target_precompile_headers(${target} PRIVATE ${SKERROW_PCH_${ARGV1}})
    endif()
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
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH sources count)
    if(count GREATER_EQUAL SKERROW_PCH_MIN_FILES)
        if("Qt6::Widgets" IN_LIST ARG_DEPS OR "skerrow_ui" IN_LIST ARG_DEPS)
            skerrow_precompile(skerrow_${name} view)
        else()
            skerrow_precompile(skerrow_${name} model)
        endif()
    endif()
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
