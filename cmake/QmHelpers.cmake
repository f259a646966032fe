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
    set_property(GLOBAL APPEND PROPERTY QM_CLIENT_OBJECT_LIBS ${target})
endfunction()

# qm_test(<name> LIBS lib...): one GoogleTest program per subsystem, built from
# every .cpp in the calling folder, run as one CTest test.
function(qm_test name)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    # The studio-model builder is a library of its own (tests/support).
    list(FILTER srcs EXCLUDE REGEX "/studiobuilder[^/]*\\.cpp$")
    string(REPLACE "/" "_" target test_${name})
    add_executable(${target} ${srcs})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} plinth trellis GTest::gtest_main GTest::gmock qm_testsupport
                                            qm_studiobuilder)
    add_test(NAME ${target} COMMAND ${target} --gtest_brief=1)
    set_tests_properties(${target} PROPERTIES ENVIRONMENT "QM_TEST_DATA=${QM_ROOT}/tests/data")
endfunction()
