# qm_precompile(<target> [header...]): the standard headers nearly every file
# reads, and any given, parsed once per target instead of once per file. Only
# with GCC: the compiler cache cannot share clang's precompiled headers
# between checkouts. Only system headers, so a project header a file forgets
# to include is still an error.
function(qm_precompile target)
    # A one-batch tree parses each target once and writes no header image.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT QM_ONE_BATCH)
        target_precompile_headers(${target} PRIVATE ${ARGN} <algorithm> <cmath> <cstdint> <cstdio> <cstdlib>
                                  <cstring> <functional> <limits> <map> <memory> <string> <vector>)
    endif()
endfunction()

# qm_subsystem(<name> [EXCLUDE file...]): an OBJECT library "qm_<name>" made of
# every .cpp in the calling folder (not its subfolders), linked into the client.
function(qm_subsystem name)
    cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    foreach(ex IN LISTS ARG_EXCLUDE)
        list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
    endforeach()
    string(REPLACE "/" "_" target qm_${name})
    add_library(${target} OBJECT ${srcs})
    target_compile_options(${target} PRIVATE -fvisibility=hidden -fvisibility-inlines-hidden)
    target_link_libraries(${target} PUBLIC plinth trellis)
    qm_precompile(${target})
    set_property(GLOBAL APPEND PROPERTY QM_CLIENT_OBJECT_LIBS ${target})
endfunction()

# qm_test_code(<target>): compile options for test code itself. Under the
# sanitizers the test sources are compiled without optimisation: their large
# test bodies take twice as long to optimise as to parse, and they are still
# fully instrumented. The module's code keeps its optimised sanitizer build.
# The test framework is precompiled with the standard headers.
# Test files compile one by one even in unity trees: each is a small world of
# its own, and their fixtures (a test player, a test weapon, frame times) are
# meant to be free to share names with other files' fixtures.
function(qm_test_code target)
    set_target_properties(${target} PROPERTIES UNITY_BUILD OFF QM_TEST_PROGRAM ON)
    if(QM_SANITIZE)
        target_compile_options(${target} PRIVATE -O0)
    endif()
    qm_precompile(${target} <gtest/gtest.h> <gmock/gmock.h>)
endfunction()

# qm_test(<name> LIBS lib... [SHARDS n] [FILTER pattern]): one GoogleTest
# program per subsystem, built from every .cpp in the calling folder, run as
# one CTest test, or as n tests that each run every n-th case (the longest
# programs, so that the machine's cores share them). FILTER, a GoogleTest
# filter, leaves cases to tests of their own (qm_test_cases).
function(qm_test name)
    cmake_parse_arguments(ARG "" "SHARDS;FILTER" "LIBS" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    # The studio-model builder is a library of its own (tests/support).
    list(FILTER srcs EXCLUDE REGEX "/studiobuilder[^/]*\\.cpp$")
    string(REPLACE "/" "_" target test_${name})
    add_executable(${target} ${srcs})
    qm_test_code(${target})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} plinth trellis GTest::gtest_main GTest::gmock qm_testsupport
                                            qm_studiobuilder)
    set(args --gtest_brief=1)
    if(ARG_FILTER)
        list(APPEND args --gtest_filter=${ARG_FILTER})
    endif()
    if(NOT ARG_SHARDS OR ARG_SHARDS LESS 2)
        add_test(NAME ${target} COMMAND ${target} ${args})
        set_tests_properties(${target} PROPERTIES ENVIRONMENT "QM_TEST_DATA=${QM_ROOT}/tests/data")
    else()
        # Started first: a long test started last holds up the whole run.
        qm_add_shards(${target} ${target} ${ARG_SHARDS} 1000 ${args})
    endif()
endfunction()

# qm_add_shards(<program> <test prefix> <n> <cost> args...): n tests
# <prefix>_0 .. <prefix>_<n-1>, each running every n-th case of the program.
function(qm_add_shards program prefix shards cost)
    math(EXPR last "${shards} - 1")
    foreach(i RANGE ${last})
        add_test(NAME ${prefix}_${i} COMMAND ${program} ${ARGN})
        set_tests_properties(${prefix}_${i} PROPERTIES COST ${cost} ENVIRONMENT
                             "QM_TEST_DATA=${QM_ROOT}/tests/data;GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i}")
    endforeach()
endfunction()

# qm_test_cases(<name> <label> FILTER pattern SHARDS n COST c): the cases of
# test program <name> that FILTER picks, run as n tests of their own that
# each run every n-th of them, started by cost: long cases that would hold
# up one shard of the program's other cases share the cores instead.
function(qm_test_cases name label)
    cmake_parse_arguments(ARG "" "FILTER;SHARDS;COST" "" ${ARGN})
    string(REPLACE "/" "_" target test_${name})
    qm_add_shards(${target} ${target}_${label} ${ARG_SHARDS} ${ARG_COST} --gtest_brief=1 --gtest_filter=${ARG_FILTER})
endfunction()
