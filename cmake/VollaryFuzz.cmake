# libFuzzer targets. Each fuzz/<name>/CMakeLists.txt does
#
#     include(VollaryFuzz)
#     vollary_add_fuzzer(<name> SOURCES ... DEPS ...
#                        [SEEDS <folder>...] [DICTIONARY <file>] [MAX_LEN <bytes>]
#                        [OPTIONS <libFuzzer option>...])
#
# with a source defining LLVMFuzzerTestOneInput. With VOLLARY_FUZZ=ON (clang, every library
# instrumented with -fsanitize=fuzzer-no-link: the sanitized build of scripts/test, or the build
# folder of scripts/fuzz) this adds the libFuzzer executable fuzz_<name> (with
# -fsanitize=fuzzer,address,undefined) and the CTest test fuzz.<name> (label fuzz), which runs
# it for VOLLARY_FUZZ_SECONDS through scripts/fuzz. Without clang's fuzzer runtime that test is
# skipped, saying why.
#
# Two folders beside the target's CMakeLists.txt are picked up without being named:
#   corpus/       a small seed corpus of real inputs (files the tree itself writes), a few KB each;
#   regressions/  one file per crashing input ever found, kept after the fix.
# Both seed every fuzz run. In every build the target's sources are also linked with
# fuzz/FuzzReplay.cpp into the plain executable fuzz_replay_<name> (with VOLLARY_FUZZ=ON from the
# same objects as the libFuzzer executable), which feeds every file of
# regressions/ and corpus/ to LLVMFuzzerTestOneInput once; it is the test fuzz-replay.<name>
# (label fuzz-replay), so inputs that crashed once keep passing without clang. A replay calls
# LLVMFuzzerInitialize with the program name only. Creating either folder re-runs CMake.

option(VOLLARY_FUZZ "Build the libFuzzer targets and their tests (clang, libraries built with -fsanitize=fuzzer-no-link)" OFF)
set(VOLLARY_FUZZ_SECONDS 30 CACHE STRING "How long each fuzz test runs, in seconds")

function(vollary_add_fuzzer name)
    cmake_parse_arguments(ARG "" "DICTIONARY;MAX_LEN" "SOURCES;DEPS;SEEDS;OPTIONS" ${ARGN})
    # scripts/fuzz exits with this status when clang or its fuzzer runtime is missing.
    set(skip_status 77)
    set(script "${CMAKE_SOURCE_DIR}/scripts/fuzz")

    set(stored_inputs)
    foreach(folder IN ITEMS regressions corpus)
        if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${folder}")
            list(APPEND stored_inputs "${CMAKE_CURRENT_SOURCE_DIR}/${folder}")
        endif()
    endforeach()
    # The folder's own time stamp changes when corpus/ or regressions/ is created or removed.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}")

    set(arguments)
    if(ARG_DICTIONARY)
        list(APPEND arguments "-dict=${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DICTIONARY}")
    endif()
    if(ARG_MAX_LEN)
        list(APPEND arguments "-max_len=${ARG_MAX_LEN}")
    endif()
    list(APPEND arguments ${ARG_OPTIONS})
    list(APPEND arguments ${stored_inputs})
    # Seed folders that do not exist (such as absent shared test vectors) are left out.
    foreach(seed IN LISTS ARG_SEEDS)
        if(IS_DIRECTORY "${seed}")
            list(APPEND arguments "${seed}")
        endif()
    endforeach()

    if(VOLLARY_FUZZ)
        if(NOT TARGET vollary_fuzzers)
            add_custom_target(vollary_fuzzers)
        endif()
        # The build's flags already carry the fuzzer's instrumentation, so the target and its
        # replay share the harness's objects; only the link differs (libFuzzer's main).
        set(harness fuzz_harness_${name})
        add_library(${harness} OBJECT ${ARG_SOURCES})
        target_link_libraries(${harness} PUBLIC ${ARG_DEPS})
        set(target fuzz_${name})
        add_executable(${target})
        target_link_libraries(${target} PRIVATE ${harness})
        # clang 14 cannot emit its indirect-call check (-fsanitize=function) for coroutines.
        target_link_options(${target} PRIVATE
            -fsanitize=fuzzer,address,undefined -fno-sanitize=function)
        set_target_properties(${target} PROPERTIES
            RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzzers")
        add_dependencies(vollary_fuzzers ${target})
        # scripts/fuzz run reads these when it is given no libFuzzer arguments of its own.
        set(lines)
        foreach(argument IN LISTS arguments)
            string(APPEND lines "${argument}\n")
        endforeach()
        file(WRITE "${CMAKE_BINARY_DIR}/fuzzers/${target}.arguments" "${lines}")

        add_test(NAME fuzz.${name}
            COMMAND "${script}" --build-folder "${CMAKE_BINARY_DIR}" --no-build
                    run ${name} ${VOLLARY_FUZZ_SECONDS} ${arguments})
        set_tests_properties(fuzz.${name} PROPERTIES
            LABELS fuzz
            SKIP_RETURN_CODE ${skip_status}
            TIMEOUT 600)
    endif()

    if(VOLLARY_FUZZ)
        vollary_add_fuzz_replay(${name} DEPS ${harness} INPUTS ${stored_inputs})
    else()
        vollary_add_fuzz_replay(${name} SOURCES ${ARG_SOURCES} DEPS ${ARG_DEPS}
                                INPUTS ${stored_inputs})
    endif()
endfunction()

# The plain replay executable of a target and its test; see the top of this file.
function(vollary_add_fuzz_replay name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;INPUTS" ${ARGN})
    if(NOT TARGET vollary_fuzz_replay_driver)
        add_library(vollary_fuzz_replay_driver STATIC "${CMAKE_SOURCE_DIR}/fuzz/FuzzReplay.cpp")
    endif()
    set(target fuzz_replay_${name})
    add_executable(${target} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_DEPS} vollary_fuzz_replay_driver)
    add_test(NAME fuzz-replay.${name} COMMAND ${target} ${ARG_INPUTS})
    # A target that cannot run here (one that needs a network namespace of its own, say) exits
    # from its initialisation with CTest's skip status.
    set_tests_properties(fuzz-replay.${name} PROPERTIES
        LABELS fuzz-replay SKIP_RETURN_CODE 77 TIMEOUT 300)
endfunction()
