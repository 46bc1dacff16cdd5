// The tabletop's shader program, compiled once per entry point with VOLLARY_ENTRY_<name>
// defined (see ShaderProgram.h).
//
// Conventions: clip space has y up and depth from 0 to 1 (every pass draws with a viewport of
// negative height), texture coordinates have v = 0 at the top row, and all colour is linear
// HDR until the composite stage. Pi is 3.14159265, except in the sun's diffuse term.
#version 450
#extension GL_EXT_samplerless_texture_functions : require

// The entry point being compiled selects its stage and its interface with the other stage.
#if defined(VOLLARY_ENTRY_vs_vollary_shadow) || defined(VOLLARY_ENTRY_vs_vollary_depth_terrain) || \
    defined(VOLLARY_ENTRY_vs_vollary_depth_instanced)
#define VOLLARY_VERTEX_STAGE
#define VOLLARY_POSITION_STREAM
#elif defined(VOLLARY_ENTRY_vs_fullscreen_post)
#define VOLLARY_VERTEX_STAGE
#define VOLLARY_POST_VARYINGS_OUT
#elif defined(VOLLARY_ENTRY_vs_vollary_terrain) || defined(VOLLARY_ENTRY_vs_vollary_instanced) || \
    defined(VOLLARY_ENTRY_vs_vollary_water)
#define VOLLARY_VERTEX_STAGE
#define VOLLARY_MESH_VARYINGS_OUT
#elif defined(VOLLARY_ENTRY_fs_vollary_pbr_hdr) ||                           \
    defined(VOLLARY_ENTRY_fs_vollary_pbr_hdr_along_x) ||                      \
    defined(VOLLARY_ENTRY_fs_vollary_pbr_hdr_along_y) ||                      \
    defined(VOLLARY_ENTRY_fs_vollary_pbr_hdr_along_z) ||                      \
    defined(VOLLARY_ENTRY_fs_vollary_pbr_hdr_many_lights) ||                  \
    defined(VOLLARY_ENTRY_fs_vollary_pbr_hdr_along_x_many_lights) ||          \
    defined(VOLLARY_ENTRY_fs_vollary_pbr_hdr_along_y_many_lights) ||          \
    defined(VOLLARY_ENTRY_fs_vollary_pbr_hdr_along_z_many_lights) ||          \
    defined(VOLLARY_ENTRY_fs_vollary_terrain_hdr) ||                          \
    defined(VOLLARY_ENTRY_fs_vollary_terrain_hdr_many_lights)
#define VOLLARY_FRAGMENT_STAGE
#define VOLLARY_MESH_VARYINGS_IN
#elif defined(VOLLARY_ENTRY_fs_vollary_water_hdr)
#define VOLLARY_FRAGMENT_STAGE
#define VOLLARY_MESH_VARYINGS_IN
#else
#define VOLLARY_FRAGMENT_STAGE
#define VOLLARY_POST_VARYINGS_IN
#endif

// The lit stage of terrain and meshes, in full or for the surfaces that one axis's projection
// covers alone (their normals all lie along it), for which the other two planes of the material
// would weigh nothing; each for frames with at most unrolledLightCount point lights, and for
// frames with more.
#if defined(VOLLARY_ENTRY_fs_vollary_pbr_hdr)
#define VOLLARY_LIT_STAGE
#endif

#if defined(VOLLARY_ENTRY_fs_vollary_pbr_hdr_many_lights)
#define VOLLARY_LIT_STAGE
#define VOLLARY_MANY_LIGHTS
#endif

#if defined(VOLLARY_ENTRY_fs_vollary_pbr_hdr_along_x)
#define VOLLARY_LIT_STAGE
#define VOLLARY_SINGLE_PROJECTION 0
#endif

#if defined(VOLLARY_ENTRY_fs_vollary_pbr_hdr_along_x_many_lights)
#define VOLLARY_LIT_STAGE
#define VOLLARY_SINGLE_PROJECTION 0
#define VOLLARY_MANY_LIGHTS
#endif

#if defined(VOLLARY_ENTRY_fs_vollary_pbr_hdr_along_y)
#define VOLLARY_LIT_STAGE
#define VOLLARY_SINGLE_PROJECTION 1
#endif

#if defined(VOLLARY_ENTRY_fs_vollary_pbr_hdr_along_y_many_lights)
#define VOLLARY_LIT_STAGE
#define VOLLARY_SINGLE_PROJECTION 1
#define VOLLARY_MANY_LIGHTS
#endif

#if defined(VOLLARY_ENTRY_fs_vollary_pbr_hdr_along_z)
#define VOLLARY_LIT_STAGE
#define VOLLARY_SINGLE_PROJECTION 2
#endif

#if defined(VOLLARY_ENTRY_fs_vollary_pbr_hdr_along_z_many_lights)
#define VOLLARY_LIT_STAGE
#define VOLLARY_SINGLE_PROJECTION 2
#define VOLLARY_MANY_LIGHTS
#endif

// The terrain's: every normal of it points up, and it bears no number.
#if defined(VOLLARY_ENTRY_fs_vollary_terrain_hdr)
#define VOLLARY_LIT_STAGE
#define VOLLARY_SINGLE_PROJECTION 1
#define VOLLARY_TERRAIN
#endif

#if defined(VOLLARY_ENTRY_fs_vollary_terrain_hdr_many_lights)
#define VOLLARY_LIT_STAGE
#define VOLLARY_SINGLE_PROJECTION 1
#define VOLLARY_TERRAIN
#define VOLLARY_MANY_LIGHTS
#endif

// ---------------------------------------------------------------------------------------------
// Records shared with the CPU.

struct VollaryVertex {
    vec4 posAndPad;
    vec4 normAndPad;
    vec4 uvRoughMetal;
    vec4 colorAndEm;
};

struct VollaryPointLightGPU {
    vec4 posAndRadius;
    vec4 colorAndPower;
};

struct VollaryInstanceGPU {
    mat4 modelMatrix;
    vec4 tintAndRough;
    vec4 animParams;
    vec4 materialSliceAndScale;
};

layout(std140, set = 0, binding = 1) uniform VollaryGlobalUniforms {
    mat4 viewProj;
    mat4 prevViewProj;
    mat4 invViewProj;
    mat4 lightViewProj;
    vec4 cameraPosAndTime;
    vec4 sunDirAndMist;
    vec4 sunColorAndStarlight;
    vec4 skyZenithAndExposure;
    vec4 skyHorizonAndLava;
    vec4 lensDOFParams;
    vec4 sunScreenUVAndGodRay;
    vec4 rippleOriginAndRadius;
    vec4 worldBoundsXZ;
    vec4 waterDeepTint;
} u;

#if defined(VOLLARY_VERTEX_STAGE)
// The depth pre-pass and the lit passes run the same vertex stages in different pipelines; the
// lit passes test for exactly the depth the pre-pass wrote.
invariant gl_Position;

#if defined(VOLLARY_POSITION_STREAM)
// The passes that need only depth read the positions alone, a quarter of a vertex record.
layout(std430, set = 0, binding = 0) readonly buffer VollaryVertexPositions {
    vec4 positions[];
};
#else
layout(std430, set = 0, binding = 0) readonly buffer VollaryVertexRecords {
    VollaryVertex vertices[];
};
#endif
// A window of the instance ring (see InstanceWindows.h), as a uniform block for the same reason
// as the point lights below.
layout(std140, set = 0, binding = 2) uniform VollaryInstanceRecords {
    VollaryInstanceGPU instances[146];
};
#endif

#if defined(VOLLARY_FRAGMENT_STAGE)
// A uniform block, not a storage buffer: this driver reads a storage buffer lane by lane even
// where every pixel of a group reads the same record, and a uniform block once for the group.
// Sixteen lights, the renderer's capacity (512 bytes in both layouts).
layout(std140, set = 0, binding = 3) uniform VollaryPointLightRecords {
    VollaryPointLightGPU pointLights[16];
};
#endif

const float PI = 3.14159265;

// ---------------------------------------------------------------------------------------------
// Helpers.

// Rounds halves away from zero.
float roundHalfAway(float x)
{
    return sign(x) * floor(abs(x) + 0.5);
}

vec2 dirToEquirectUV(vec3 d)
{
    vec3 n = normalize(d);
    float u = fract(atan(n.z, n.x) / (2.0 * PI) + 0.5);
    float v = acos(clamp(n.y, -1.0, 1.0)) / PI;
    return vec2(u, v);
}

// The same direction's coordinates from polynomial arc tangent and arc cosine, within a
// ten-thousandth of a radian: enough for reading a filtered environment, whose texels span a
// hundred times that, at a fraction of the exact functions' cost on this driver.
float approximateAtan2(float y, float x)
{
    float ax = abs(x);
    float ay = abs(y);
    float a = min(ax, ay) / max(1e-20, max(ax, ay));
    float s = a * a;
    float r = ((-0.0464964749 * s + 0.15931422) * s - 0.327622764) * s * a + a;
    r = ay > ax ? 1.57079637 - r : r;
    r = x < 0.0 ? 3.14159274 - r : r;
    return y < 0.0 ? -r : r;
}

float approximateAcos(float x)
{
    float ax = abs(x);
    float r = ((-0.0187293 * ax + 0.0742610) * ax - 0.2121144) * ax + 1.5707288;
    r *= sqrt(1.0 - ax);
    return x < 0.0 ? PI - r : r;
}

vec2 dirToEnvironmentUV(vec3 d)
{
    vec3 n = normalize(d);
    float u = fract(approximateAtan2(n.z, n.x) / (2.0 * PI) + 0.5);
    float v = approximateAcos(clamp(n.y, -1.0, 1.0)) / PI;
    return vec2(u, v);
}

vec3 applyVollaryAnim(vec3 localPos, VollaryInstanceGPU inst, float t)
{
    int mode = int(roundHalfAway(inst.animParams.x));
    float phase = inst.animParams.y;
    vec3 p = localPos;
    if (mode == 1) {
        float h = max(0.0, p.y);
        p.x += sin(1.9 * t + phase + 0.7 * h) * 0.038 * h;
        p.z += cos(1.5 * t + phase) * 0.028 * h;
    } else if (mode == 2) {
        p.y += sin(2.4 * t + phase) * 0.06;
        p.x += cos(1.8 * t + phase) * 0.03;
    } else if (mode == 3) {
        float a = 1.9 * t + phase;
        float c = cos(a);
        float s = sin(a);
        p.xz = vec2(p.x * c - p.z * s, p.x * s + p.z * c);
        p.y += sin(2.8 * t + phase) * 0.07 + 0.07;
    } else if (mode == 4) {
        float a = 2.6 * t + phase;
        if (p.z > 0.15) {
            float c = cos(a);
            float s = sin(a);
            float dy = p.y - 1.35;
            float x = p.x;
            p.x = x * c - dy * s;
            p.y = 1.35 + x * s + dy * c;
        }
    }
    return p;
}

// The world position of a vertex of an instance, animated at the frame's time.
vec4 animatedWorldPosition(vec3 localPos, VollaryInstanceGPU inst)
{
    vec3 local = applyVollaryAnim(localPos, inst, u.cameraPosAndTime.w);
    return inst.modelMatrix * vec4(local, 1.0);
}

#if defined(VOLLARY_FRAGMENT_STAGE)
// Four taps on a spiral turned per pixel, through the linearly filtering compare sampler:
// more taps cost a read each and soften the edge no further than the eye can tell.
float sampleSoftSunShadow(texture2D shadowTex, samplerShadow cmpSamp, vec4 shadowCoord,
                          vec2 fragPos)
{
    vec3 p = shadowCoord.xyz / max(0.0001, shadowCoord.w);
    vec2 uv = vec2(p.x * 0.5 + 0.5, 0.5 - p.y * 0.5);
    if (uv.x < 0.01 || uv.x > 0.99 || uv.y < 0.01 || uv.y > 0.99 || p.z < 0.0 || p.z > 1.0) {
        return 1.0;
    }
    float r0 = fract(sin(dot(fragPos, vec2(12.9898, 78.233))) * 43758.5453) * 6.283185;
    // The spiral's taps (radius sqrt((i + 0.5) / 4) at angle 2.4 i, in shadow-map texels) are
    // constants; the pixel's turn is one rotation of all four.
    const float texel = 1.65 / 2048.0;
    const vec2 spiral[4] = vec2[4](vec2(0.35355339, 0.0) * texel,
                                   vec2(-0.45155959, 0.41363503) * texel,
                                   vec2(0.06917402, -0.78753727) * texel,
                                   vec2(0.56906055, 0.74240831) * texel);
    float c = cos(r0);
    float s = sin(r0);
    mat2 turn = mat2(c, s, -s, c);
    float sum = 0.0;
    for (int i = 0; i < 4; ++i) {
        sum += textureLod(sampler2DShadow(shadowTex, cmpSamp),
                          vec3(uv + turn * spiral[i], p.z - 0.0016), 0.0);
    }
    return mix(0.32, 1.0, sum / 4.0);
}

#include "MaterialSurface.glsl"

// One read per plane of the material array (the normal's x and y and the height); the rest of
// the surface follows from the blended height. Every plane is read whatever its weight: this
// driver runs both sides of a branch, and coordinates chosen per pixel between the planes put
// its sampling on a far slower path.
void sampleTriplanarPBR(vec3 worldPos, vec3 geomN, int slice, float uvScale, float normalStrength,
                        texture2DArray normalHeightArr, sampler repeatSamp, out vec3 detailAlbedo,
                        out vec3 perturbedN, out vec3 orm)
{
    vec3 b = abs(geomN);
    b = b * b * b * b;
    b /= max(1e-4, b.x + b.y + b.z);
    float layer = float(slice);
#if defined(VOLLARY_SINGLE_PROJECTION)
    // The one plane that carries weight; the others are left at the flat normal they would
    // not show anyway.
    b = vec3(0.0);
    b[VOLLARY_SINGLE_PROJECTION] = 1.0;
    vec3 nX = vec3(0.5, 0.5, 0.0);
    vec3 nY = nX;
    vec3 nZ = nX;
#if VOLLARY_SINGLE_PROJECTION == 0
    nX = texture(sampler2DArray(normalHeightArr, repeatSamp),
                 vec3(worldPos.zy * uvScale * 0.45, layer)).xyz;
#elif VOLLARY_SINGLE_PROJECTION == 1
    nY = texture(sampler2DArray(normalHeightArr, repeatSamp),
                 vec3(worldPos.xz * uvScale * 0.45, layer)).xyz;
#else
    nZ = texture(sampler2DArray(normalHeightArr, repeatSamp),
                 vec3(worldPos.xy * uvScale * 0.45, layer)).xyz;
#endif
#else
    vec2 uvX = worldPos.zy * uvScale * 0.45;
    vec2 uvY = worldPos.xz * uvScale * 0.45;
    vec2 uvZ = worldPos.xy * uvScale * 0.45;

    vec3 nX = texture(sampler2DArray(normalHeightArr, repeatSamp), vec3(uvX, layer)).xyz;
    vec3 nY = texture(sampler2DArray(normalHeightArr, repeatSamp), vec3(uvY, layer)).xyz;
    vec3 nZ = texture(sampler2DArray(normalHeightArr, repeatSamp), vec3(uvZ, layer)).xyz;
#endif
    float height = nX.z * b.x + nY.z * b.y + nZ.z * b.z;
    detailAlbedo = materialAlbedo(slice, height);
    orm = vec3(materialOcclusion(height), materialRoughness(slice, height),
               materialMetalness(slice));

    vec2 tnX = nX.xy * 2.0 - 1.0;
    vec2 tnY = nY.xy * 2.0 - 1.0;
    vec2 tnZ = nZ.xy * 2.0 - 1.0;
    vec3 perturbation = vec3(0.0, tnX.y, tnX.x) * b.x + vec3(tnY.x, 0.0, tnY.y) * b.y +
                        vec3(tnZ.x, tnZ.y, 0.0) * b.z;
    perturbedN = normalize(geomN + perturbation * normalStrength * 0.52);
}
#endif

// Schlick's fifth power by multiplication, which this driver's pow would take through a
// logarithm and an exponential.
float fifthPower(float x)
{
    float squared = x * x;
    return squared * squared * x;
}

float distributionGGX(float NdotH, float rough)
{
    float a = rough * rough;
    float a2 = a * a;
    float d = NdotH * NdotH * (a2 - 1.0) + 1.0;
    return a2 / max(1e-5, PI * d * d);
}

float geometrySmith(float NdotV, float NdotL, float rough)
{
    float k = (rough + 1.0) * (rough + 1.0) / 8.0;
    return (NdotV / (NdotV * (1.0 - k) + k)) * (NdotL / (NdotL * (1.0 - k) + k));
}

float linearizeDepthMeters(float hw, float near, float far)
{
    return near * far / max(1e-4, far - hw * (far - near));
}

vec3 acesFilmic(vec3 x)
{
    return clamp(x * (2.51 * x + 0.03) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);
}

// ---------------------------------------------------------------------------------------------
// Stage interfaces.

#if defined(VOLLARY_MESH_VARYINGS_OUT) || defined(VOLLARY_MESH_VARYINGS_IN)
#if defined(VOLLARY_MESH_VARYINGS_OUT)
layout(location = 0) out MeshVaryings
#else
layout(location = 0) in MeshVaryings
#endif
{
    vec3 worldPos;
    vec3 worldNormal;
    vec3 baseColor;
    float roughness;
    float metallic;
    float emissive;
    vec2 localXZ;
    // An instance's own value, the same at every vertex of a draw.
    flat float tileNumber;
    // Interpolated: the terrain's slice changes at the tabletop's rim inside a triangle.
    vec4 matParams;
} mesh;
#endif

#if defined(VOLLARY_POST_VARYINGS_OUT)
layout(location = 0) out PostVaryings {
    vec2 uv;
} post;
#elif defined(VOLLARY_POST_VARYINGS_IN)
layout(location = 0) in PostVaryings {
    vec2 uv;
} post;
#endif

#if defined(VOLLARY_FRAGMENT_STAGE)
layout(location = 0) out vec4 fragColor;
#endif

// ---------------------------------------------------------------------------------------------
// Entry points.

#if defined(VOLLARY_ENTRY_vs_vollary_shadow)
void main()
{
    VollaryInstanceGPU inst = instances[gl_InstanceIndex];
    gl_Position = u.lightViewProj * animatedWorldPosition(positions[gl_VertexIndex].xyz, inst);
}
#endif

// The depth pre-pass: the positions of the lit passes' vertex stages, from the same
// expressions, so that the lit passes find exactly the depth written here.
#if defined(VOLLARY_ENTRY_vs_vollary_depth_terrain)
void main()
{
    gl_Position = u.viewProj * vec4(positions[gl_VertexIndex].xyz, 1.0);
}
#endif

#if defined(VOLLARY_ENTRY_vs_vollary_depth_instanced)
void main()
{
    VollaryInstanceGPU inst = instances[gl_InstanceIndex];
    gl_Position = u.viewProj * animatedWorldPosition(positions[gl_VertexIndex].xyz, inst);
}
#endif

#if defined(VOLLARY_ENTRY_vs_fullscreen_post)
void main()
{
    vec2 corners[3] = vec2[3](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
    vec2 corner = corners[gl_VertexIndex % 3];
    gl_Position = vec4(corner, 0.9999, 1.0);
    post.uv = vec2(corner.x * 0.5 + 0.5, 0.5 - corner.y * 0.5);
}
#endif

#if defined(VOLLARY_ENTRY_fs_vollary_sky_hdr)
void main()
{
    vec2 uv = post.uv;
    vec4 ndc = vec4(2.0 * uv.x - 1.0, 1.0 - 2.0 * uv.y, 1.0, 1.0);
    vec4 h = u.invViewProj * ndc;
    vec3 ray = normalize(h.xyz / max(1e-5, h.w) - u.cameraPosAndTime.xyz);
    vec3 horizon = u.skyHorizonAndLava.rgb;
    vec3 zenith = u.skyZenithAndExposure.rgb;
    vec3 sunColor = u.sunColorAndStarlight.rgb;
    float t = u.cameraPosAndTime.w;

    float up = clamp(ray.y * 0.5 + 0.5, 0.0, 1.0);
    vec3 color = mix(horizon, zenith, pow(up, 0.68));

    vec2 cuv = ray.xz / max(0.18, abs(ray.y) + 0.16) * 0.35 + vec2(0.012 * t, 0.0);
    float c1 = sin(3.1 * cuv.x + cos(2.7 * cuv.y)) * 0.5 + 0.5;
    float c2 = cos(6.3 * cuv.x - sin(5.4 * cuv.y)) * 0.5 + 0.5;
    float mask = smoothstep(0.42, 0.88, 0.65 * c1 + 0.35 * c2) * smoothstep(0.0, 0.35, ray.y);
    color = mix(color, horizon * 1.25 + sunColor * 0.16, mask * 0.36);

    float s = max(0.0, dot(ray, normalize(u.sunDirAndMist.xyz)));
    color += sunColor * (pow(s, 96.0) * 3.0 + pow(s, 8.0) * 0.38);

    float starlight = u.sunColorAndStarlight.w;
    // At most one turn: this driver leaves a loop once every pixel of its group is done, but
    // runs both sides of a branch.
    for (int once = starlight > 0.05 && ray.y > 0.02 ? 0 : 1; once < 1; ++once) {
        vec2 g = dirToEquirectUV(ray) * vec2(180.0, 90.0);
        vec2 cell = floor(g);
        vec2 local = fract(g) - 0.5;
        float hash = fract(sin(dot(cell, vec2(12.9898, 78.233))) * 43758.5453);
        if (hash > 0.962) {
            color += vec3(1.2, 1.35, 1.5) * exp(-110.0 * dot(local, local)) * starlight;
        }
    }
    fragColor = vec4(max(color, vec3(0.0)), 1.0);
}
#endif

#if defined(VOLLARY_ENTRY_vs_vollary_terrain)
void main()
{
    VollaryVertex vertex = vertices[gl_VertexIndex];
    vec4 world = vec4(vertex.posAndPad.xyz, 1.0);
    gl_Position = u.viewProj * world;
    mesh.worldPos = world.xyz;
    mesh.worldNormal = normalize(vertex.normAndPad.xyz);
    mesh.baseColor = vertex.colorAndEm.rgb;
    mesh.roughness = vertex.uvRoughMetal.z;
    mesh.metallic = vertex.uvRoughMetal.w;
    mesh.emissive = 0.0;
    mesh.localXZ = vec2(0.0);
    mesh.tileNumber = 0.0;
    float slice = length(world.xz) < 17.5 ? 2.0 : 0.0;
    mesh.matParams = vec4(slice, 0.55, 0.72, 0.08);
}
#endif

#if defined(VOLLARY_ENTRY_vs_vollary_instanced)
void main()
{
    VollaryVertex vertex = vertices[gl_VertexIndex];
    VollaryInstanceGPU inst = instances[gl_InstanceIndex];
    vec4 world = animatedWorldPosition(vertex.posAndPad.xyz, inst);
    gl_Position = u.viewProj * world;

    vec3 c = vertex.colorAndEm.rgb;
    vec3 tint = inst.tintAndRough.rgb;
    float m = clamp(inst.animParams.w, 0.0, 1.0);
    vec3 color = mix(c, c * tint, m);
    if (vertex.uvRoughMetal.w > 0.72) {
        color = mix(c, tint, 0.22);
    }

    mesh.worldPos = world.xyz;
    mesh.worldNormal = normalize((inst.modelMatrix * vec4(vertex.normAndPad.xyz, 0.0)).xyz);
    mesh.baseColor = clamp(color, 0.0, 1.0);
    mesh.roughness = inst.tintAndRough.w >= 0.0 ? inst.tintAndRough.w : vertex.uvRoughMetal.z;
    mesh.metallic = vertex.uvRoughMetal.w;
    mesh.emissive = vertex.colorAndEm.w * 0.95 + inst.animParams.z;
    mesh.localXZ = vertex.posAndPad.xz;
    mesh.tileNumber = inst.animParams.x > 9.5 ? inst.animParams.y : 0.0;
    mesh.matParams = inst.materialSliceAndScale;
}
#endif

#if defined(VOLLARY_ENTRY_vs_vollary_water)
void main()
{
    VollaryVertex vertex = vertices[gl_VertexIndex];
    vec4 world = vec4(vertex.posAndPad.x, u.worldBoundsXZ.z, vertex.posAndPad.z, 1.0);
    gl_Position = u.viewProj * world;
    mesh.worldPos = world.xyz;
    mesh.worldNormal = vec3(0.0, 1.0, 0.0);
    mesh.baseColor = vertex.colorAndEm.rgb;
    mesh.roughness = 0.06;
    mesh.metallic = 0.2;
    mesh.emissive = 0.0;
    mesh.localXZ = vec2(0.0);
    mesh.tileNumber = 0.0;
    mesh.matParams = vec4(0.0);
}
#endif

#if defined(VOLLARY_MESH_VARYINGS_IN)
// Both lit passes reflect the sky.
layout(set = 0, binding = 8) uniform texture2D skyImage;
layout(set = 0, binding = 12) uniform sampler clampSampler;
#endif

#if defined(VOLLARY_LIT_STAGE)
// What the point lights see of a pixel's surface.
struct LitSurface {
    vec3 worldPos;
    vec3 N;
    vec3 V;
    vec3 diffuseAlbedo;
    vec3 F0;
    float specularPower;
    float specularScale;
};

// The point lights every variant of the lit stage shades without a loop.
const int unrolledLightCount = 4;

vec3 pointLightOn(LitSurface surface, VollaryPointLightGPU light)
{
    vec3 toL = light.posAndRadius.xyz - surface.worldPos;
    float distanceSquared = dot(toL, toL);
    float inverseDistance = inversesqrt(max(1e-8, distanceSquared));
    float dist = distanceSquared * inverseDistance;
    float radius = light.posAndRadius.w;
    // Out of range (or at the light) the falloff is zero: a factor, not a branch.
    float reaches = dist > 0.05 && dist < radius ? 1.0 : 0.0;
    vec3 Lp = toL * inverseDistance;
    float falloff = clamp(1.0 - dist / radius, 0.0, 1.0);
    float atten = reaches * falloff * falloff / (1.0 + 0.08 * distanceSquared);
    float nl = max(0.0, dot(surface.N, Lp));
    vec3 Hp = normalize(Lp + surface.V);
    float spec = pow(max(0.0, dot(surface.N, Hp)), surface.specularPower) * surface.specularScale;
    return (surface.diffuseAlbedo * nl + surface.F0 * spec) * light.colorAndPower.rgb *
           (light.colorAndPower.w * atten);
}

layout(set = 0, binding = 4) uniform texture2D shadowDepthTexture;
layout(set = 0, binding = 5) uniform texture2D numberAtlasTexture;
layout(set = 0, binding = 6) uniform texture2DArray normalHeightArray;
layout(set = 0, binding = 10) uniform samplerShadow shadowCompareSampler;
layout(set = 0, binding = 11) uniform sampler repeatSampler;

void main()
{
    vec3 cameraPos = u.cameraPosAndTime.xyz;
    vec3 horizon = u.skyHorizonAndLava.rgb;
    vec3 zenith = u.skyZenithAndExposure.rgb;
    vec3 sunColor = u.sunColorAndStarlight.rgb;

    vec3 geomN = normalize(mesh.worldNormal);
    int slice = int(clamp(roundHalfAway(mesh.matParams.x), 0.0, 3.0));
    vec3 detail;
    vec3 N;
    vec3 orm;
    sampleTriplanarPBR(mesh.worldPos, geomN, slice, mesh.matParams.y, mesh.matParams.z,
                       normalHeightArray, repeatSampler, detail, N, orm);

    vec3 albedo = clamp(mesh.baseColor * mix(vec3(1.0), detail * 1.20, 0.54), 0.0, 1.0);
    float rough = clamp(mix(mesh.roughness, orm.g, 0.40), 0.05, 0.96);
    float metal = clamp(max(mesh.metallic, orm.b * 0.25), 0.0, 1.0);
    float ao = mix(1.0, orm.r, 0.60);

    // Loops of at most one turn stand for branches here and below: this driver runs both sides
    // of a branch, but leaves a loop as soon as every pixel of its group is done, so what few
    // pixels need is paid for only where some of them are. The loop's one turn with nothing to
    // do is still a read of the atlas for every pixel, which the terrain leaves out.
#if !defined(VOLLARY_TERRAIN)
    bool stamped = mesh.tileNumber >= 0.5 && geomN.y > 0.82 && abs(mesh.localXZ.x) < 0.72 &&
                   abs(mesh.localXZ.y) < 0.72;
    for (int once = stamped ? 0 : 1; once < 1; ++once) {
        float index = clamp(roundHalfAway(mesh.tileNumber) - 1.0, 0.0, 99.0);
        vec2 origin = vec2(mod(index, 10.0), floor(index / 10.0)) * 0.1;
        vec2 localUV = mesh.localXZ / 1.44 + 0.5;
        vec4 stamp = textureLod(sampler2D(numberAtlasTexture, clampSampler),
                                origin + clamp(localUV, 0.02, 0.98) * 0.1, 0.0);
        albedo = mix(albedo, stamp.rgb, stamp.a * 0.90);
        rough = mix(rough, 0.22, stamp.a * 0.5);
    }
#endif

    vec3 V = normalize(cameraPos - mesh.worldPos);
    float NdotV = max(0.02, dot(N, V));
    vec3 F0 = mix(vec3(0.04), albedo, metal);
    vec3 diffuseAlbedo = albedo * (1.0 - 0.85 * metal);

    vec3 L = normalize(u.sunDirAndMist.xyz);
    vec3 H = normalize(L + V);
    float NdotL = max(0.0, dot(N, L));
    float w = mesh.matParams.w;
    float wrap = clamp((dot(N, L) + w) / (1.0 + w), 0.0, 1.0);
    float shadow = sampleSoftSunShadow(shadowDepthTexture, shadowCompareSampler,
                                       u.lightViewProj * vec4(mesh.worldPos, 1.0),
                                       gl_FragCoord.xy);
    float D = distributionGGX(max(0.0, dot(N, H)), rough);
    float G = geometrySmith(NdotV, max(0.01, NdotL), rough);
    vec3 F = F0 + (1.0 - F0) * fifthPower(1.0 - max(0.0, dot(H, V)));
    vec3 specular = D * G * F / max(0.05, 4.0 * NdotV * max(0.02, NdotL));
    vec3 lit = (diffuseAlbedo * wrap / 3.14159 + specular * NdotL) * sunColor * shadow * 2.25;

    LitSurface surface = LitSurface(mesh.worldPos, N, V, diffuseAlbedo, F0,
                                    exp2((1.0 - rough) * 8.0 + 1.0), 1.0 - 0.65 * rough);
    // The first lights in a loop of a constant count, which the compiler unrolls into reads at
    // constant indices, each made once for a group of pixels, where this driver reads a record
    // at an index that varies lane by lane. A slot past the frame's count, whatever the buffer
    // holds there, adds nothing.
    int lightCount = int(roundHalfAway(u.sunScreenUVAndGodRay.w));
    for (int i = 0; i < unrolledLightCount; ++i) {
        lit += i < lightCount ? pointLightOn(surface, pointLights[i]) : vec3(0.0);
    }
#if defined(VOLLARY_MANY_LIGHTS)
    // The rest in a loop, only in the variant for frames that have more: this driver runs a
    // loop's body at least once, even for no light at all.
    for (int i = unrolledLightCount; i < lightCount; ++i) {
        lit += pointLightOn(surface, pointLights[i]);
    }
#endif

    vec3 R = reflect(-V, N);
    vec3 env = textureLod(sampler2D(skyImage, clampSampler), dirToEnvironmentUV(R), 0.0).rgb;
    vec3 envSpec = mix(env, horizon * 0.9, rough * 0.65);
    vec3 Fenv = F0 + (max(vec3(1.0 - rough), F0) - F0) * fifthPower(1.0 - NdotV);
    vec3 ambient = mix(horizon * 0.34, zenith * 0.58 + 0.20, N.y * 0.5 + 0.5);
    lit += (diffuseAlbedo * ambient + envSpec * Fenv * (1.0 - 0.55 * rough) * 0.72) * ao;

    lit += albedo * mesh.emissive * 1.85;

    float rippleAlpha = u.worldBoundsXZ.w;
    for (int once = rippleAlpha > 0.01 ? 0 : 1; once < 1; ++once) {
        float rd = abs(distance(mesh.worldPos.xz, u.rippleOriginAndRadius.xz) -
                       u.rippleOriginAndRadius.w);
        lit += vec3(1.0, 0.84, 0.32) * exp(-2.8 * rd) * rippleAlpha * 0.85;
    }

    float camDist = distance(cameraPos, mesh.worldPos);
    float heightMist = exp(-max(0.0, mesh.worldPos.y - 0.5) * 0.18);
    float fog = clamp((1.0 - exp(-camDist * u.sunDirAndMist.w)) * (0.45 + 0.55 * heightMist), 0.0,
                      1.0);
    lit = mix(lit, horizon * 0.72, fog * 0.44);

    fragColor = vec4(max(lit, vec3(0.0)), 1.0);
}
#endif

#if defined(VOLLARY_ENTRY_fs_vollary_water_hdr)
void main()
{
    vec3 cameraPos = u.cameraPosAndTime.xyz;
    float t = u.cameraPosAndTime.w;
    float x = mesh.worldPos.x;
    float z = mesh.worldPos.z;
    float w1 = sin(0.85 * x + 1.9 * t) * cos(0.80 * z - 1.5 * t);
    float w2 = sin(1.45 * (x + z) - 2.3 * t);
    vec3 N = normalize(vec3(0.06 * w1, 1.0, 0.06 * w2));

    vec3 V = normalize(cameraPos - mesh.worldPos);
    vec3 R = reflect(-V, N);
    float fresnel = 0.16 + 0.80 * pow(1.0 - max(0.0, dot(N, V)), 4.0);
    vec3 reflection =
        textureLod(sampler2D(skyImage, clampSampler), dirToEnvironmentUV(R), 0.0).rgb * 0.88;

    int lightCount = int(roundHalfAway(u.sunScreenUVAndGodRay.w));
    for (int i = 0; i < lightCount; ++i) {
        VollaryPointLightGPU light = pointLights[i];
        vec3 toLight = normalize(light.posAndRadius.xyz - mesh.worldPos);
        reflection += light.colorAndPower.rgb * pow(max(0.0, dot(R, toLight)), 48.0) * 1.20;
    }

    float foam = smoothstep(0.75, 0.98, 0.5 * w1 + 0.5 * w2) *
                 exp(-max(0.0, length(mesh.worldPos.xz) - 14.0) * 0.12);
    vec3 deep = u.skyHorizonAndLava.w > 0.5 ? vec3(1.15, 0.24, 0.04) : u.waterDeepTint.rgb;
    vec3 color = mix(deep, reflection, fresnel) + vec3(0.85, 0.92, 0.96) * foam * 0.25;
    fragColor = vec4(max(color, vec3(0.0)), 0.90);
}
#endif

// The passes after the HDR scene, with the light shafts and the lens blur, and for frames in
// which the renderer finds that neither can reach a pixel, without them: this driver runs a
// loop's body at least once, even where no pixel of a group needs it.
#if defined(VOLLARY_ENTRY_fs_extract_bloom_and_godrays)
#define VOLLARY_BLOOM_STAGE
#define VOLLARY_LIGHT_SHAFTS
#endif

#if defined(VOLLARY_ENTRY_fs_extract_bloom)
#define VOLLARY_BLOOM_STAGE
#endif

#if defined(VOLLARY_ENTRY_fs_cinema_dof_bloom_composite)
#define VOLLARY_COMPOSITE_STAGE
#define VOLLARY_LENS_BLUR
#endif

#if defined(VOLLARY_ENTRY_fs_cinema_bloom_composite)
#define VOLLARY_COMPOSITE_STAGE
#endif

#if defined(VOLLARY_BLOOM_STAGE) || defined(VOLLARY_COMPOSITE_STAGE)
// The passes after the HDR scene read its colour and depth.
layout(set = 0, binding = 4) uniform texture2D hdrColorTexture;
layout(set = 0, binding = 5) uniform texture2D sceneDepthTexture;
layout(set = 0, binding = 10) uniform sampler clampSampler;

// Depth is fetched, never filtered: 32-bit float depth is not linearly filterable everywhere.
float sceneDepthAt(vec2 uv)
{
    ivec2 size = textureSize(sceneDepthTexture, 0);
    ivec2 texel = clamp(ivec2(uv * vec2(size)), ivec2(0), size - 1);
    return texelFetch(sceneDepthTexture, texel, 0).r;
}
#endif

#if defined(VOLLARY_BLOOM_STAGE)
void main()
{
    vec2 uv = post.uv;
    vec2 texel = 1.5 / vec2(textureSize(hdrColorTexture, 0));
    vec2 offsets[5] = vec2[5](vec2(0.0, 0.0), vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(-1.0, 1.0),
                              vec2(1.0, 1.0));
    vec3 sum = vec3(0.0);
    for (int i = 0; i < 5; ++i) {
        vec3 c = textureLod(sampler2D(hdrColorTexture, clampSampler), uv + offsets[i] * texel, 0.0)
                     .rgb;
        sum += c * smoothstep(0.95, 2.2, dot(c, vec3(0.2126, 0.7152, 0.0722)));
    }
    vec3 shafts = vec3(0.0);
#if defined(VOLLARY_LIGHT_SHAFTS)
    vec2 sun = clamp(u.sunScreenUVAndGodRay.xy, vec2(-0.3), vec2(1.3));
    vec2 stepUV = (sun - uv) / 14.0;
    vec2 p = uv;
    float weight = 1.0;
    float shaft = 0.0;
    for (int i = 0; i < 14; ++i) {
        p += stepUV;
        if (p.x >= 0.0 && p.x <= 1.0 && p.y >= 0.0 && p.y <= 1.0 && sceneDepthAt(p) > 0.9985) {
            shaft += weight * 0.075;
        }
        weight *= 0.92;
    }
    shafts = u.sunColorAndStarlight.rgb * shaft * u.sunScreenUVAndGodRay.z;
#endif
    fragColor = vec4(sum / 5.0 + shafts, 1.0);
}
#endif

#if defined(VOLLARY_COMPOSITE_STAGE)
layout(set = 0, binding = 6) uniform texture2D bloomTexture;
#endif

#if defined(VOLLARY_LENS_BLUR)
// The lens's taps on a golden-angle spiral of unit radius, tap i at radius sqrt(i / 10) and angle
// 2.399963 i: constants, since a loop whose count varies per pixel is not unrolled and would
// otherwise take a sine, a cosine and a square root per tap.
const vec2 lensTaps[10] = vec2[10](
    vec2(-0.23317646, 0.21360884),
    vec2(0.03909777, -0.44550125),
    vec2(0.33325599, 0.43467280),
    vec2(-0.62278759, -0.11016177),
    vec2(0.59662465, -0.37952473),
    vec2(-0.20108760, 0.74803996),
    vec2(-0.38562368, -0.74249201),
    vec2(0.84015507, 0.30682153),
    vec2(-0.87691044, 0.36197801),
    vec2(0.42384391, -0.90573525));

// The scene's colour at uv through the lens. PostPassReach on the CPU holds the same circle of
// confusion, to tell frames in which no pixel's blur is wide enough for the taps.
vec3 sceneThroughTheLens(vec2 uv)
{
    float near = u.worldBoundsXZ.x;
    float far = u.worldBoundsXZ.y;
    float linD = linearizeDepthMeters(sceneDepthAt(uv), near, far);

    float focus = u.lensDOFParams.x;
    float fStop = max(1.2, u.lensDOFParams.y);
    float focal = u.lensDOFParams.z * 0.001;
    float aperture = focal / fStop;
    float coc = clamp(abs(linD - focus) / max(0.5, linD) *
                          (aperture * focal / max(0.25, focus - focal)) * 165.0,
                      0.0, 1.0);
    float maximumRadius = coc * 7.2;

    vec2 hdrSize = vec2(textureSize(hdrColorTexture, 0));
    vec3 accum = textureLod(sampler2D(hdrColorTexture, clampSampler), uv, 0.0).rgb;
    float weightSum = 1.0;
    // A loop with no taps rather than a branch around it: this driver leaves a loop once every
    // pixel of its group is done, but runs both sides of a branch.
    int tapCount = maximumRadius > 0.45 ? 10 : 0;
    for (int i = 1; i <= tapCount; ++i) {
        vec2 samplePoint = clamp(uv + lensTaps[i - 1] * maximumRadius / hdrSize, 0.001, 0.999);
        float sampleDepth = linearizeDepthMeters(sceneDepthAt(samplePoint), near, far);
        float weight = sampleDepth < linD - 1.2 ? coc : 1.0;
        accum += textureLod(sampler2D(hdrColorTexture, clampSampler), samplePoint, 0.0).rgb *
                 weight;
        weightSum += weight;
    }
    return accum / weightSum;
}
#endif

#if defined(VOLLARY_COMPOSITE_STAGE)
void main()
{
    vec2 uv = post.uv;
    if (u.lensDOFParams.w > 0.5 && (uv.y < 0.075 || uv.y > 0.925)) {
        fragColor = vec4(0.02, 0.02, 0.03, 1.0);
        return;
    }
#if defined(VOLLARY_LENS_BLUR)
    vec3 hdr = sceneThroughTheLens(uv);
#else
    vec3 hdr = textureLod(sampler2D(hdrColorTexture, clampSampler), uv, 0.0).rgb;
#endif
    vec3 bloom = textureLod(sampler2D(bloomTexture, clampSampler), uv, 0.0).rgb;
    vec3 mapped = acesFilmic((hdr + bloom * 0.55) * u.skyZenithAndExposure.w);

    vec2 d = uv - 0.5;
    float vignette = mix(0.84, 1.0, clamp(1.0 - 0.40 * dot(d, d), 0.0, 1.0));
    mapped = pow(clamp(mapped * vignette, 0.0, 1.0), vec3(0.94));
    fragColor = vec4(mapped, 1.0);
}
#endif
