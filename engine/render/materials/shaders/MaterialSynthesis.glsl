// The kernel that synthesises the material array: one thread per texel and slice. A texel
// keeps the tangent-space normal's x and y (packed as n × 0.5 + 0.5; the lit stage needs no z)
// and the height; the lit stage derives the rest of the surface from the height with the
// functions of MaterialSurface.glsl. The hash is marked precise: it magnifies rounding through
// fract, so a fused multiply-add anywhere on its way would change the pattern between drivers.
#version 450

layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(set = 0, binding = 0, rgba8) uniform writeonly image2DArray normalHeightArray;

#include "MaterialSurface.glsl"

// The exact floating-point remainder of integral lattice coordinates: the division inside
// mod may round up at an exact multiple, which would give the period instead of zero.
vec2 wrapLattice(vec2 lattice, float period) {
    vec2 wrapped = lattice - period * floor(lattice / period);
    wrapped -= period * vec2(greaterThanEqual(wrapped, vec2(period)));
    wrapped += period * vec2(lessThan(wrapped, vec2(0.0)));
    return wrapped;
}

float hash(vec2 p, float seed) {
    precise vec2 scaled = p * vec2(127.1 + 13.7 * seed, 311.7 + 7.3 * seed);
    precise vec2 q = fract(scaled);
    precise float spread = q.x * (q.x + 34.23) + q.y * (q.y + 34.23);
    q += spread;
    precise float product = q.x * q.y;
    return fract(product);
}

float tilingNoise(vec2 uv, float period, float seed) {
    vec2 q = uv * period;
    vec2 cell = floor(q);
    vec2 f = fract(q);
    f = f * f * (3.0 - 2.0 * f);
    vec2 i0 = wrapLattice(cell + 100.0 * period, period);
    vec2 i1 = wrapLattice(cell + 1.0 + 100.0 * period, period);
    float a = hash(i0, seed);
    float b = hash(vec2(i1.x, i0.y), seed);
    float c = hash(vec2(i0.x, i1.y), seed);
    float d = hash(i1, seed);
    return blend(blend(a, b, f.x), blend(c, d, f.x), f.y);
}

float fractalNoise(vec2 uv, float period, float seed) {
    float sum = 0.0;
    float amplitude = 0.5;
    float octavePeriod = period;
    for (int octave = 0; octave < 4; ++octave) {
        precise float octaveSeed = seed + 1.7 * float(octave);
        sum += amplitude * tilingNoise(uv, octavePeriod, octaveSeed);
        amplitude *= 0.5;
        octavePeriod *= 2.0;
    }
    return sum;
}

float cellDistance(vec2 uv, float period, float seed) {
    vec2 q = uv * period;
    vec2 cell = floor(q);
    vec2 f = fract(q);
    float nearest = 8.0;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            vec2 offset = vec2(float(dx), float(dy));
            vec2 neighbour = wrapLattice(cell + offset + 100.0 * period, period);
            vec2 jitter = vec2(hash(neighbour, seed), hash(neighbour + 17.1, seed + 3.1)) * 0.55
                          + 0.22;
            vec2 r = offset + jitter - f;
            nearest = min(nearest, dot(r, r));
        }
    }
    return sqrt(nearest);
}

float stoneHeight(vec2 uv) {
    float rock = 0.65 * fractalNoise(uv, 12.0, 1.0) + 0.35 * tilingNoise(uv, 48.0, 2.0);
    float crack = smoothstepAnyOrder(0.05, 0.0, abs(fractalNoise(uv, 6.0, 7.0) - 0.5));
    return clamp(rock - 0.42 * crack, 0.0, 1.0);
}

float scalesHeight(vec2 uv) {
    float d = cellDistance(fract(vec2(uv.x + 0.5 * uv.y, 1.35 * uv.y)), 20.0, 4.0);
    float dome = clamp(1.0 - 1.45 * d, 0.0, 1.0);
    return pow(dome, 0.65) * 0.85 + 0.12 * tilingNoise(uv, 64.0, 5.0);
}

float woodHeight(vec2 uv) {
    float grain = 0.5 * sin((42.0 * uv.y + 3.2 * fractalNoise(uv, 8.0, 9.0)) * 3.14159) + 0.5;
    float pores = tilingNoise(vec2(16.0 * uv.x, 96.0 * uv.y), 32.0, 3.0);
    return clamp(0.55 * grain + 0.45 * pores, 0.0, 1.0);
}

float metalHeight(vec2 uv) {
    float hammer = 1.0 - 0.45 * cellDistance(uv, 18.0, 11.0);
    float brush = 0.25 * tilingNoise(vec2(64.0 * uv.x, 8.0 * uv.y), 32.0, 13.0);
    return clamp(0.75 * hammer + brush, 0.0, 1.0);
}

float materialHeight(vec2 uv, int slice) {
    if (slice == 0) {
        return stoneHeight(uv);
    }
    if (slice == 1) {
        return scalesHeight(uv);
    }
    if (slice == 2) {
        return woodHeight(uv);
    }
    return metalHeight(uv);
}

// Per slice, how strongly the height bends the normal.
const float normalStrengths[materialSliceCount] = float[](2.8, 4.0, 2.8, 2.8);

void cs_forge_vollary_pbr_slices() {
    ivec3 texel = ivec3(gl_GlobalInvocationID);
    ivec2 size = imageSize(normalHeightArray).xy;
    if (texel.x >= size.x || texel.y >= size.y || texel.z >= materialSliceCount) {
        return;
    }
    int slice = texel.z;
    vec2 uv = (vec2(texel.xy) + 0.5) / vec2(size);
    float hc = materialHeight(uv, slice);
    float hx = materialHeight(fract(uv + vec2(1.0 / float(size.x), 0.0)), slice);
    float hy = materialHeight(fract(uv + vec2(0.0, 1.0 / float(size.y))), slice);

    float k = normalStrengths[slice];
    vec3 normal = normalize(vec3((hc - hx) * k, (hc - hy) * k, 1.0));
    imageStore(normalHeightArray, texel, vec4(normal.xy * 0.5 + 0.5, hc, 1.0));
}

void main() {
    cs_forge_vollary_pbr_slices();
}
