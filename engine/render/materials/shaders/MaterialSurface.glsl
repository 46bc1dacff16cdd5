// The surface of the four procedural materials as functions of their height (0 to 1), shared
// by the kernel that synthesises the material array and by the lit stage that samples it. The
// array keeps only the normal and the height; the lit stage turns the filtered height into
// albedo, occlusion, roughness and metalness, so that a plane costs one read.
// Slices: chiselled stone, carved scales, rubbed wood, hammered metal.

const int materialSliceCount = 4;

// GLSL leaves smoothstep undefined for edge0 >= edge1. Here reversed edges give the falling
// curve (1 at edge0, 0 at edge1) and equal edges a step.
float smoothstepAnyOrder(float edge0, float edge1, float x)
{
    if (edge0 == edge1) {
        return x < edge0 ? 0.0 : 1.0;
    }
    float t = clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

float blend(float from, float to, float amount)
{
    return from + (to - from) * amount;
}

// A slice's constant, chosen by comparisons rather than by indexing a constant array: the slice
// varies per pixel, and an index that varies makes this driver load each pixel's entry on its
// own, where a comparison and a selection serve all of them at once.
vec3 sliceConstant(int slice, vec3 stone, vec3 scales, vec3 wood, vec3 metal)
{
    return slice < 2 ? (slice == 0 ? stone : scales) : (slice == 2 ? wood : metal);
}

float sliceConstant(int slice, float stone, float scales, float wood, float metal)
{
    return slice < 2 ? (slice == 0 ? stone : scales) : (slice == 2 ? wood : metal);
}

vec3 materialAlbedoFrom(int slice)
{
    return sliceConstant(slice, vec3(0.72, 0.69, 0.63), vec3(0.52, 0.54, 0.50),
                         vec3(0.64, 0.45, 0.30), vec3(0.84, 0.78, 0.68));
}

vec3 materialAlbedoTo(int slice)
{
    return sliceConstant(slice, vec3(0.98, 0.95, 0.90), vec3(1.05, 1.04, 1.00),
                         vec3(1.02, 0.88, 0.72), vec3(1.04, 1.00, 0.94));
}

vec3 materialAlbedo(int slice, float height)
{
    float amount = slice == 1 ? smoothstepAnyOrder(0.15, 0.85, height) : height;
    vec3 from = materialAlbedoFrom(slice);
    return clamp(from + (materialAlbedoTo(slice) - from) * amount, 0.0, 1.0);
}

float materialOcclusion(float height)
{
    return clamp(0.58 + 0.42 * height, 0.0, 1.0);
}

float materialRoughness(int slice, float height)
{
    return blend(sliceConstant(slice, 0.72, 0.48, 0.36, 0.32),
                 sliceConstant(slice, 0.46, 0.16, 0.18, 0.14), height);
}

float materialMetalness(int slice)
{
    return sliceConstant(slice, 0.03, 0.14, 0.04, 0.48);
}
