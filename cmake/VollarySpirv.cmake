# GLSL at build time: compiled to SPIR-V, or checked by a test.
#
# vollary_compile_spirv(<target> SOURCE <file.glsl> STAGE <vert|frag|comp> NAME <constant>)
# Compiles one GLSL stage to SPIR-V at build time and hands it to the target as a generated
# header "<constant>.h" that defines `const uint32_t <constant>[]`; include <cstdint> before it.
# A shader that does not compile fails the build, so the program never compiles it at run time.
find_program(VOLLARY_GLSLANG_VALIDATOR glslangValidator REQUIRED)

function(vollary_compile_spirv target)
    cmake_parse_arguments(ARG "" "SOURCE;STAGE;NAME" "" ${ARGN})
    if(NOT ARG_SOURCE OR NOT ARG_STAGE OR NOT ARG_NAME)
        message(FATAL_ERROR "vollary_compile_spirv needs SOURCE, STAGE and NAME")
    endif()
    get_filename_component(source "${ARG_SOURCE}" ABSOLUTE)
    set(folder "${CMAKE_CURRENT_BINARY_DIR}/spirv")
    set(header "${folder}/${ARG_NAME}.h")
    add_custom_command(
        OUTPUT "${header}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${folder}"
        COMMAND "${VOLLARY_GLSLANG_VALIDATOR}" --quiet --target-env vulkan1.3 -S ${ARG_STAGE}
                --vn ${ARG_NAME} -o "${header}" "${source}"
        DEPENDS "${source}"
        COMMENT "Compiling ${ARG_SOURCE} to SPIR-V"
        VERBATIM)
    target_sources(${target} PRIVATE "${header}")
    target_include_directories(${target} PRIVATE "${folder}")
endfunction()

# vollary_add_glsl_check(<test> SOURCE <file.glsl> STAGE <vert|frag|comp> LABEL <label>
#                        [DEFINITIONS <-DNAME=VALUE>...] [WILL_FAIL])
# The test <test>: glslangValidator compiles the file for the stage as the device would, with
# the definitions that select one entry point or variant; WILL_FAIL for a file that must not
# compile.
function(vollary_add_glsl_check test)
    cmake_parse_arguments(ARG "WILL_FAIL" "SOURCE;STAGE;LABEL" "DEFINITIONS" ${ARGN})
    add_test(NAME ${test}
        COMMAND "${VOLLARY_GLSLANG_VALIDATOR}" --target-env vulkan1.3 -S ${ARG_STAGE}
                ${ARG_DEFINITIONS} -o /dev/null "${ARG_SOURCE}")
    set_tests_properties(${test} PROPERTIES LABELS ${ARG_LABEL})
    if(ARG_WILL_FAIL)
        set_tests_properties(${test} PROPERTIES WILL_FAIL TRUE)
    endif()
endfunction()
