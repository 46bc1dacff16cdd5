# libFuzzer targets. Each fuzz/<name>/CMakeLists.txt does
#
#     include(VollaryFuzz)
#     vollary_add_fuzzer(<name> SOURCES ... DEPS ...
#                        [SEEDS <folder>...] [DICTIONARY <file>] [MAX_LEN <bytes>])
#
# with a source defining LLVMFuzzerTestOneInput. In the normal build this registers the CTest
# test fuzz.<name> (label fuzz), which runs the target for VOLLARY_FUZZ_SECONDS through
# scripts/fuzz, after the fixture test fuzz.build has built every target once: clang configures
# the whole tree into <build>/fuzzing with VOLLARY_FUZZ=ON and every library instrumented, and
# builds only the fuzz targets. In that build the same call adds the libFuzzer executable
# fuzz_<name> (with -fsanitize=fuzzer,address,undefined) instead of the test. Without clang's
# fuzzer runtime the tests are skipped, saying why.

option(VOLLARY_FUZZ "Build the libFuzzer targets (clang) instead of registering their tests" OFF)
set(VOLLARY_FUZZ_SECONDS 30 CACHE STRING "How long each fuzz test runs, in seconds")

function(vollary_add_fuzzer name)
    cmake_parse_arguments(ARG "" "DICTIONARY;MAX_LEN" "SOURCES;DEPS;SEEDS" ${ARGN})
    # scripts/fuzz exits with this status when clang or its fuzzer runtime is missing.
    set(skip_status 77)
    set(script "${CMAKE_SOURCE_DIR}/scripts/fuzz")
    # Not <build>/fuzz, which is the binary folder of fuzz/ in the normal build.
    set(fuzz_build_folder "${CMAKE_BINARY_DIR}/fuzzing")

    if(VOLLARY_FUZZ)
        if(NOT TARGET vollary_fuzzers)
            add_custom_target(vollary_fuzzers)
        endif()
        set(target fuzz_${name})
        add_executable(${target} ${ARG_SOURCES})
        target_link_libraries(${target} PRIVATE ${ARG_DEPS})
        # clang 14 cannot emit its indirect-call check (-fsanitize=function) for coroutines.
        set(sanitizers -fsanitize=fuzzer,address,undefined -fno-sanitize=function)
        target_compile_options(${target} PRIVATE ${sanitizers})
        target_link_options(${target} PRIVATE ${sanitizers})
        set_target_properties(${target} PROPERTIES
            RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzzers")
        add_dependencies(vollary_fuzzers ${target})
        return()
    endif()

    get_property(build_registered GLOBAL PROPERTY VOLLARY_FUZZ_BUILD_REGISTERED)
    if(NOT build_registered)
        set_property(GLOBAL PROPERTY VOLLARY_FUZZ_BUILD_REGISTERED TRUE)
        add_test(NAME fuzz.build COMMAND "${script}" --build-folder "${fuzz_build_folder}" build)
        set_tests_properties(fuzz.build PROPERTIES
            LABELS fuzz
            FIXTURES_SETUP vollary_fuzz_build
            SKIP_RETURN_CODE ${skip_status}
            TIMEOUT 1800)
    endif()

    set(options)
    if(ARG_DICTIONARY)
        list(APPEND options "-dict=${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DICTIONARY}")
    endif()
    if(ARG_MAX_LEN)
        list(APPEND options "-max_len=${ARG_MAX_LEN}")
    endif()
    # Seed folders that do not exist (such as absent shared test vectors) are left out.
    set(seeds)
    foreach(seed IN LISTS ARG_SEEDS)
        if(IS_DIRECTORY "${seed}")
            list(APPEND seeds "${seed}")
        endif()
    endforeach()
    add_test(NAME fuzz.${name}
        COMMAND "${script}" --build-folder "${fuzz_build_folder}" --no-build
                run ${name} ${VOLLARY_FUZZ_SECONDS} ${options} ${seeds})
    set_tests_properties(fuzz.${name} PROPERTIES
        LABELS fuzz
        FIXTURES_REQUIRED vollary_fuzz_build
        SKIP_RETURN_CODE ${skip_status}
        TIMEOUT 600)
endfunction()
