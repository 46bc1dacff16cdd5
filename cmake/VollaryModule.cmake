# The test bodies, long runs of expanded assertion macros, need neither the build's optimisation
# nor its line tables (a failed assertion names its own file and line) and compile much faster
# without them: gcc fastest at -O1, clang at -O0. The code under test keeps both.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(VOLLARY_TEST_BODY_OPTIONS -O0 -g0)
    # No fuzz target links a test body, so the fuzzer's coverage counters in one would only make
    # it slower to compile (by a tenth to a fifth). The sanitizers stay.
    if(VOLLARY_FUZZ)
        list(APPEND VOLLARY_TEST_BODY_OPTIONS -fno-sanitize=fuzzer-no-link)
    endif()
else()
    set(VOLLARY_TEST_BODY_OPTIONS -O1 -g0)
endif()

# Precompiled headers. nlohmann's JSON and GoogleTest take seconds to parse and most units of
# the tree include them, so they are compiled once for the test bodies and, with clang, once for
# the libraries, and every such target reuses that. A precompiled header only serves units built
# with the same options, hence one per kind; it defines no macro that some unit lacks. gcc reads
# a precompiled header whole, which costs a library unit that never includes JSON more than the
# header saves the others, so gcc's libraries parse their headers themselves.
set(precompiled_folder "${CMAKE_BINARY_DIR}/precompiled")
# Written only when changed, so that a new configure run rebuilds nothing.
file(CONFIGURE OUTPUT "${precompiled_folder}/TestHeaders.cpp" CONTENT "int main() { return 0; }\n")
add_executable(vollary_test_headers "${precompiled_folder}/TestHeaders.cpp")
target_link_libraries(vollary_test_headers PRIVATE GTest::gtest)
target_compile_options(vollary_test_headers PRIVATE
    "$<$<CONFIG:RelWithDebInfo,Release>:${VOLLARY_TEST_BODY_OPTIONS}>")
# clang writes the headers' times into a precompiled header unless told not to, which would
# make every copy of it differ for the compiler cache. A precompiled header the cache made in
# another clone names that clone's copy of the generated header it was made from, and a clone
# removed since takes that copy with it; the headers' text is therefore kept inside, so that the
# compiler never needs the files it was made from.
set(VOLLARY_PRECOMPILED_HEADER_OPTIONS
    "SHELL:-Xclang -fno-pch-timestamp" "SHELL:-Xclang -fmodules-embed-all-files")
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(vollary_test_headers PRIVATE ${VOLLARY_PRECOMPILED_HEADER_OPTIONS})
endif()
target_precompile_headers(vollary_test_headers PRIVATE
    "$<$<COMPILE_LANGUAGE:CXX>:<gtest/gtest.h$<ANGLE-R>>"
    "$<$<COMPILE_LANGUAGE:CXX>:<nlohmann/json.hpp$<ANGLE-R>>")
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    file(CONFIGURE OUTPUT "${precompiled_folder}/LibraryHeaders.cpp" CONTENT "")
    add_library(vollary_library_headers STATIC "${precompiled_folder}/LibraryHeaders.cpp")
    target_compile_options(vollary_library_headers PRIVATE ${VOLLARY_PRECOMPILED_HEADER_OPTIONS})
    target_precompile_headers(vollary_library_headers PRIVATE
        "$<$<COMPILE_LANGUAGE:CXX>:<nlohmann/json.hpp$<ANGLE-R>>")
endif()
unset(precompiled_folder)
unset(VOLLARY_PRECOMPILED_HEADER_OPTIONS)

# The main of every test program.
set(VOLLARY_TEST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/TestSuites.cmake")
add_library(vollary_test_main STATIC "${CMAKE_CURRENT_LIST_DIR}/GoogleTestMain.cpp")
target_link_libraries(vollary_test_main PUBLIC GTest::gtest)
target_compile_options(vollary_test_main PRIVATE
    "$<$<CONFIG:RelWithDebInfo,Release>:${VOLLARY_TEST_BODY_OPTIONS}>")

# vollary_reuse_precompiled_headers(<target> <host> <source>...)
# Gives <target> the precompiled headers of <host> when the host exists. They are C++ ones, so
# a target with a C source parses its own headers.
function(vollary_reuse_precompiled_headers target host)
    set(c_sources ${ARGN})
    list(FILTER c_sources INCLUDE REGEX "\\.c$")
    if(TARGET ${host} AND NOT c_sources)
        target_precompile_headers(${target} REUSE_FROM ${host})
        if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
            # A precompiled header the compiler cache made in another clone names that clone's
            # copy of the (generated, identical) header it was made from, and holds the text of
            # every header it was made from. The cache already keys it on the content of each,
            # and Ninja remakes it when one changes, so the compiler's check of those files
            # against the ones on disk is spared.
            target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-validate-pch")
        endif()
    endif()
endfunction()

# vollary_add_library(<target> SOURCES ... [PUBLIC ...] [PRIVATE ...])
# A module library with its public headers in include/ of the calling folder.
function(vollary_add_library target)
    cmake_parse_arguments(ARG "INTERFACE" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
    if(ARG_INTERFACE)
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}/include")
        target_link_libraries(${target} INTERFACE ${ARG_PUBLIC})
        return()
    endif()
    add_library(${target} STATIC ${ARG_SOURCES})
    vollary_reuse_precompiled_headers(${target} vollary_library_headers ${ARG_SOURCES})
    target_include_directories(${target} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/include"
                                         PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
endfunction()

# vollary_add_loadable_module(<module> ENTRY <source> IMPLEMENTATION <library>
#                             FRONT <library> DEFINITION <macro>)
# A layer whose system libraries a program should not load at exec: the static IMPLEMENTATION
# (the code that calls them) is built whole into the shared module <module> with its one
# exported ENTRY function; FRONT, the library programs link, is given the module's path as the
# string macro DEFINITION and loads it the first time it is asked for something. The module
# carries its own copies of the tree's libraries and exports nothing but its table.
function(vollary_add_loadable_module module)
    cmake_parse_arguments(ARG "" "ENTRY;IMPLEMENTATION;FRONT;DEFINITION" "" ${ARGN})
    add_library(${module} MODULE ${ARG_ENTRY})
    target_include_directories(${module} PRIVATE
        "${CMAKE_CURRENT_SOURCE_DIR}/include" "${CMAKE_CURRENT_SOURCE_DIR}/src")
    target_link_libraries(${module} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${ARG_IMPLEMENTATION}>")
    set_target_properties(${module} PROPERTIES
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    target_link_options(${module} PRIVATE "LINKER:--exclude-libs,ALL")
    # Every symbol the module needs resolves when it is linked; under the sanitizers their
    # runtime lives in the program that loads it.
    if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
        target_link_options(${module} PRIVATE "LINKER:-z,defs")
    endif()
    target_compile_definitions(${ARG_FRONT} PRIVATE
        "${ARG_DEFINITION}=\"$<TARGET_FILE:${module}>\"")
    add_dependencies(${ARG_FRONT} ${module})
endfunction()

# vollary_add_tests(<target> LABEL <label> SOURCES ... [DEPS ...] [ENVIRONMENT ...]
#                   [TESTS_TELEMETRY] [END_TO_END])
# One GoogleTest executable per module, which CTest runs once for each of its test suites (see
# cmake/TestSuites.cmake); every suite carries the module's label. Tests run with
# IBCP_TEST_MODE=1 so that no test run ever posts telemetry, except the telemetry tests
# themselves (TESTS_TELEMETRY), which inject their own environment.
function(vollary_add_tests target)
    cmake_parse_arguments(ARG "TESTS_TELEMETRY;END_TO_END" "LABEL;TIMEOUT" "SOURCES;DEPS;ENVIRONMENT"
        ${ARGN})
    # The executables given a longer time-out hold the longest tests. CTest starts tests of a
    # higher cost first, so in a fresh build folder, which has no measured costs yet, these do
    # not start last and leave the other cores idle while they finish; among the others, the
    # suites with more tests start first.
    set(cost 1)
    if(ARG_TIMEOUT)
        set(cost ${ARG_TIMEOUT})
    else()
        set(ARG_TIMEOUT 300)
    endif()
    if(NOT ARG_TESTS_TELEMETRY)
        list(APPEND ARG_ENVIRONMENT "IBCP_TEST_MODE=1")
    endif()
    # What the renderer caches between starts stays in the build folder, never in the user's.
    list(APPEND ARG_ENVIRONMENT "XDG_CACHE_HOME=${CMAKE_BINARY_DIR}/test-cache")
    add_executable(${target} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gmock vollary_test_main)
    target_compile_options(${target} PRIVATE
        "$<$<CONFIG:RelWithDebInfo,Release>:${VOLLARY_TEST_BODY_OPTIONS}>")
    vollary_reuse_precompiled_headers(${target} vollary_test_headers ${ARG_SOURCES})
    # Defined either way, so that the folder can still give the target its options, but neither
    # built by default nor registered with CTest.
    if(ARG_END_TO_END AND NOT VOLLARY_END_TO_END_TESTS)
        set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL TRUE)
        return()
    endif()
    set(labels "${ARG_LABEL}")
    # Runs of the whole application or a tool on the GPU carry the label end-to-end too, so that
    # a quick run can leave them out (ctest --label-exclude end-to-end).
    if(ARG_END_TO_END)
        list(APPEND labels end-to-end)
    endif()
    # CTest registers one test a suite when it reads the tests (cmake/TestSuites.cmake).
    file(GENERATE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake" CONTENT
"set(program [==[$<TARGET_FILE:${target}>]==])
set(suites_file [==[${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake]==])
set(labels [==[${labels}]==])
set(environment [==[${ARG_ENVIRONMENT}]==])
set(per_test_timeout ${ARG_TIMEOUT})
set(base_cost ${cost})
include([==[${VOLLARY_TEST_SUITES_SCRIPT}]==])
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
        "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
endfunction()
