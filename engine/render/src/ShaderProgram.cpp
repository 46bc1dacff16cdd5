/*
 * Hands out the program's GLSL text, the vollaryProgramGLSL string, as a view.
 */
#include "engine/render/ShaderProgram.h"

#include "VollaryProgramGLSL.h"

namespace ShaderProgram {

std::string_view source()
{
    return vollaryProgramGLSL;
}

} // namespace ShaderProgram
