/*
 * Hands out the program's GLSL text, defined in an included header.
 */
#include "engine/render/VollaryShaderProgram.h"

#include "VollaryProgramGLSL.h"

namespace VollaryShaderProgram {

std::string_view source()
{
    return vollaryProgramGLSL;
}

} // namespace VollaryShaderProgram
