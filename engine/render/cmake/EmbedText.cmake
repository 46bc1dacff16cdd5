# cmake -DINPUT=<file> -DOUTPUT=<header> -DNAME=<constant> -P EmbedText.cmake
# Writes a header that holds the text of INPUT, unchanged, as the string constant NAME (a raw
# string literal).
set(delimiter "vollary_text")
file(READ "${INPUT}" text)
string(FIND "${text}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${INPUT} holds the closing sequence of the raw string, )${delimiter}\"")
endif()
file(WRITE "${OUTPUT}"
    "// Generated from ${INPUT} by EmbedText.cmake: edit that file instead.\n"
    "#pragma once\n\n#include <string_view>\n\n"
    "inline constexpr std::string_view ${NAME} = R\"${delimiter}(${text})${delimiter}\";\n")
