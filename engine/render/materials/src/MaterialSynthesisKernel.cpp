/*
 * Exposes the generated GLSL text as the material kernel's source.
 */
#include "MaterialSynthesis.h"

#include "MaterialSynthesisGLSL.h"

const std::string_view materialSynthesisKernelSource = materialSynthesisGLSL;
