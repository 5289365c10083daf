# Build speed: a faster linker, and precompiled headers for the library headers that nearly every
# source file parses again (the standard library, GoogleTest, Qt Test). Included before the
# subdirectories, so that their programs get the linker; zentrana_precompile_headers() runs after
# them, and the test folders and the console call zentrana_precompile() at their end, so that they
# can reach the targets defined.

option(ZENTRANA_FAST_LINKER "Link with mold or lld when the compiler can use one" ON)
option(ZENTRANA_PCH "Precompile the common headers (GCC builds without ccache)" ON)

include(CheckLinkerFlag)

# GNU ld spends seconds on each test program's debug information; mold and lld do it in a
# fraction of that.
function(zentrana_use_fast_linker)
    foreach(linker IN ITEMS mold lld)
        check_linker_flag(CXX "-fuse-ld=${linker}" zentrana_links_with_${linker})
        if(zentrana_links_with_${linker})
            add_link_options("-fuse-ld=${linker}")
            message(STATUS "Linking with ${linker}")
            return()
        endif()
    endforeach()
endfunction()

# One header set per kind of code. Every target of a kind reuses the header compiled once for its
# host, which is valid because all of them are compiled with the same options. The sets stay
# small: loading a large precompiled header costs more than parsing a few headers saves.
set(zentrana_code_headers
    <algorithm> <chrono> <filesystem> <functional> <memory> <mutex> <optional> <string>
    <string_view> <thread> <vector>)
set(zentrana_test_headers <string> <vector> <gmock/gmock.h> <gtest/gtest.h>)
# The console's windows: the widgets and layouts that nearly all of them are made of.
set(zentrana_console_headers
    <string> <vector> <QDialog> <QHBoxLayout> <QLabel> <QLineEdit> <QMessageBox> <QPushButton>
    <QTableWidget> <QVBoxLayout> <QWidget>)
# The console's window tests: Qt Test and the widgets that nearly all of them drive.
set(zentrana_qt_test_headers
    <string> <vector> <gtest/gtest.h> <QtTest> <QApplication> <QDialog> <QLineEdit> <QMessageBox>
    <QPushButton> <QTableWidget> <QTimer>)

# The precompiled headers are GCC's, and a ccache build gains nothing from a header compiled anew
# in every build folder: ccache cannot reuse objects compiled against it.
function(zentrana_pch_possible out)
    set(${out} OFF PARENT_SCOPE)
    if(NOT ZENTRANA_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        return()
    endif()
    if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
        message(STATUS "Precompiled headers off: the build uses ccache")
        return()
    endif()
    set(${out} ON PARENT_SCOPE)
endfunction()

# The code gets them in unoptimised builds only. There the parsing is most of a compilation; with
# -O2, GCC 12 reports false array-bounds errors in std::string code compiled against a
# precompiled header. The test programs are unoptimised in every build (tests/CMakeLists.txt).
function(zentrana_pch_wanted out)
    zentrana_pch_possible(possible)
    if(possible AND CMAKE_BUILD_TYPE STREQUAL "Debug")
        set(${out} ON PARENT_SCOPE)
    else()
        set(${out} OFF PARENT_SCOPE)
    endif()
endfunction()

# The C++ programs and libraries that a folder defines (not imported, custom or C-only ones).
function(zentrana_cxx_targets out dir)
    set(found)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        get_target_property(sources ${target} SOURCES)
        if(type MATCHES "^(STATIC_LIBRARY|EXECUTABLE|OBJECT_LIBRARY)$" AND sources MATCHES "\\.cpp")
            list(APPEND found ${target})
        endif()
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# Compiles `headers` once in a host library of its own and makes `targets` use it. The host is
# defined in the calling folder and so gets that folder's compile options; it links `libraries`
# for their include folders and definitions, which must be those of the targets.
function(zentrana_share_pch_with host headers targets libraries)
    if(NOT targets)
        return()
    endif()
    set(source ${CMAKE_CURRENT_BINARY_DIR}/${host}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// Host of the precompiled headers of its kind.\n")
    add_library(${host} OBJECT ${source})
    target_link_libraries(${host} PRIVATE ${libraries})
    target_precompile_headers(${host} PRIVATE ${headers})
    foreach(target IN LISTS targets)
        target_precompile_headers(${target} REUSE_FROM ${host})
    endforeach()
endfunction()

# The same for every C++ target of `dirs`.
function(zentrana_share_pch host headers dirs libraries)
    set(targets)
    foreach(dir IN LISTS dirs)
        zentrana_cxx_targets(found ${dir})
        list(APPEND targets ${found})
    endforeach()
    zentrana_share_pch_with(${host} "${headers}" "${targets}" "${libraries}")
endfunction()

if(ZENTRANA_FAST_LINKER)
    zentrana_use_fast_linker()
endif()

function(zentrana_precompile_headers)
    zentrana_pch_wanted(wanted)
    if(NOT wanted)
        return()
    endif()
    set(code_dirs ${PROJECT_SOURCE_DIR}/service ${PROJECT_SOURCE_DIR}/ctl)
    if(ZENTRANA_BENCH)
        list(APPEND code_dirs ${PROJECT_SOURCE_DIR}/bench)
    endif()
    zentrana_share_pch(zentrana_pch_code "${zentrana_code_headers}" "${code_dirs}"
                       "Threads::Threads")
endfunction()

# Precompiles `headers` for `targets` (see zentrana_share_pch_with) where the build can use them.
# The test folders and the console call it at their end, for targets unoptimised in every build
# or whose headers GCC compiles without false warnings.
function(zentrana_precompile host headers targets libraries)
    zentrana_pch_possible(possible)
    if(possible)
        zentrana_share_pch_with(${host} "${headers}" "${targets}" "${libraries}")
    endif()
endfunction()
