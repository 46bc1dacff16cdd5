// The hero showcase's shaders, compiled once per entry point with HERO_ENTRY_<name> defined.
// Clip space has y up and depth from 0 to 1 (the pass draws with a viewport of negative
// height). The fragment stages write gamma-encoded colour into a plain UNORM target.
#version 450

#if defined(HERO_ENTRY_hero_vs) || defined(HERO_ENTRY_studio_floor_vs)
#define HERO_VERTEX_STAGE
#endif

// Twelve loose floats, so that the records keep the file's 48-byte stride (vec3 members would
// be aligned to 16 bytes).
struct HeroVert {
    float px, py, pz, nx, ny, nz, u, v, r, g, b, packedMat;
};

layout(std140, set = 0, binding = 1) uniform HeroUniforms {
    mat4 mvp;
    mat4 model;
    vec4 camPos;
    vec4 sunDir; // towards the key light, not normalised
} uniforms;

#if defined(HERO_ENTRY_hero_vs)
layout(std430, set = 0, binding = 0) readonly buffer HeroVertices {
    HeroVert vertices[];
};

layout(location = 0) out vec3 outWorldPos;
layout(location = 1) out vec3 outNormal;
layout(location = 2) out vec3 outColor;
layout(location = 3) out float outRough;
layout(location = 4) out float outMetal;
layout(location = 5) out float outEmissive;

void main()
{
    const HeroVert vertex = vertices[gl_VertexIndex];
    const vec4 position = vec4(vertex.px, vertex.py, vertex.pz, 1.0);
    outWorldPos = (uniforms.model * position).xyz;
    outNormal = normalize((uniforms.model * vec4(vertex.nx, vertex.ny, vertex.nz, 0.0)).xyz);
    outColor = vec3(vertex.r, vertex.g, vertex.b);
    // Halves round away from zero, as the material code was written.
    const int packed = int(sign(vertex.packedMat) * floor(abs(vertex.packedMat) + 0.5));
    outRough = clamp(float(packed & 15) / 15.0, 0.06, 0.96);
    outMetal = clamp(float((packed >> 4) & 15) / 15.0, 0.0, 1.0);
    outEmissive = packed >= 256 ? 1.0 : 0.0;
    gl_Position = uniforms.mvp * position;
}
#endif

#if defined(HERO_ENTRY_hero_fs)
layout(location = 0) in vec3 inWorldPos;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec3 inColor;
layout(location = 3) in float inRough;
layout(location = 4) in float inMetal;
layout(location = 5) in float inEmissive;

layout(location = 0) out vec4 outColor;

void main()
{
    const vec3 N = normalize(inNormal);
    const vec3 V = normalize(uniforms.camPos.xyz - inWorldPos);
    const vec3 L = normalize(uniforms.sunDir.xyz);
    const vec3 fillL = normalize(vec3(-0.6, 0.5, -0.5));
    const vec3 H = normalize(L + V);
    const float NdotL = max(0.0, dot(N, L));
    const float NdotFill = max(0.0, dot(N, fillL));
    const float NdotH = max(0.0, dot(N, H));
    const float fresnel = pow(1.0 - max(0.0, dot(N, V)), 4.0);
    const float specularPower = mix(110.0, 8.0, inRough);
    const float specular = pow(NdotH, specularPower) * mix(0.24, 1.25, inMetal);
    const vec3 ambient = mix(vec3(0.07, 0.09, 0.14), vec3(0.32, 0.42, 0.58), N.y * 0.5 + 0.5);
    const vec3 diffuse = inColor * (ambient * 0.65 + NdotL * vec3(1.15, 1.08, 0.98) +
                                    NdotFill * vec3(0.22, 0.42, 0.65));
    const vec3 specularColor = mix(vec3(1.0), inColor, inMetal) * (specular + fresnel * 0.30);
    vec3 result = diffuse * (1.0 - inMetal * 0.55) + specularColor;
    if (inEmissive > 0.5) {
        result = inColor * 1.45 + specularColor * 0.3;
    }
    result = result / (result + 0.78);
    outColor = vec4(pow(clamp(result, 0.0, 1.0), vec3(1.0 / 2.2)), 1.0);
}
#endif

#if defined(HERO_ENTRY_studio_floor_vs)
layout(location = 0) out vec3 outWorldPos;

const vec2 floorCorners[6] = vec2[6](vec2(-18.0, -12.0), vec2(18.0, -12.0), vec2(18.0, 12.0),
                                     vec2(-18.0, -12.0), vec2(18.0, 12.0), vec2(-18.0, 12.0));

void main()
{
    const vec2 corner = floorCorners[gl_VertexIndex];
    outWorldPos = vec3(corner.x, 0.0, corner.y);
    gl_Position = uniforms.mvp * vec4(outWorldPos, 1.0);
}
#endif

#if defined(HERO_ENTRY_studio_floor_fs)
layout(location = 0) in vec3 inWorldPos;

layout(location = 0) out vec4 outColor;

void main()
{
    const float d = length(inWorldPos.xz * vec2(0.18, 0.35));
    const vec2 grid = abs(fract(inWorldPos.xz * 1.0 - 0.5) - 0.5) / 0.04;
    const float line = 1.0 - min(min(grid.x, grid.y), 1.0);
    const vec3 base = mix(vec3(0.10, 0.13, 0.19), vec3(0.03, 0.04, 0.07), clamp(d, 0.0, 1.0)) +
                      vec3(0.08, 0.24, 0.36) * line * (1.0 - clamp(d * 0.7, 0.0, 1.0)) * 0.45;
    outColor = vec4(base, 1.0);
}
#endif
