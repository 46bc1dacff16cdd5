# cmake -DINPUT=<file> -DOUTPUT=<header> -DNAME=<constant> [-DINCLUDE_DIR=<folder>]
#       [-DSPLICED=<file>] -P EmbedText.cmake
# Writes a header that holds the text of INPUT as the string constant NAME (a raw string
# literal). With INCLUDE_DIR, every line `#include "<name>"` is replaced by the text of that
# file in INCLUDE_DIR, so that GLSL sources can share functions without a run-time include
# handler; SPLICED then also receives the spliced text, for the validator.
set(delimiter "vollary_text")
file(READ "${INPUT}" text)
if(DEFINED INCLUDE_DIR)
    string(REGEX MATCHALL "#include \"[A-Za-z0-9_.]+\"\n" includes "${text}")
    list(REMOVE_DUPLICATES includes)
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "#include \"([A-Za-z0-9_.]+)\"\n" "\\1" name "${line}")
        if(NOT EXISTS "${INCLUDE_DIR}/${name}")
            message(FATAL_ERROR "${INPUT} includes ${name}, which is not in ${INCLUDE_DIR}")
        endif()
        file(READ "${INCLUDE_DIR}/${name}" included)
        string(REPLACE "${line}" "${included}" text "${text}")
    endforeach()
    if(DEFINED SPLICED)
        file(WRITE "${SPLICED}" "${text}")
    endif()
endif()
string(FIND "${text}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${INPUT} holds the closing sequence of the raw string, )${delimiter}\"")
endif()
# The source is named without its folder: the header is the same in every clone of the tree, so
# that the units including it stay shareable through the compiler cache.
get_filename_component(input_name "${INPUT}" NAME)
file(WRITE "${OUTPUT}"
    "// Generated from ${input_name} by EmbedText.cmake: edit that file instead.\n"
    "#pragma once\n\n#include <string_view>\n\n"
    "inline constexpr std::string_view ${NAME} = R\"${delimiter}(${text})${delimiter}\";\n")
