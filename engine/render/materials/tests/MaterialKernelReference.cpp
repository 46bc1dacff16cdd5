/*
 * Recomputes the material kernel's height fields on the CPU, one formula per array slice. The
 * formulas are built from hashed value noise, its four-octave sum and a jittered cell distance,
 * and every lattice lookup is wrapped so the patterns tile. referenceMaterialTexel samples the
 * height at a texel centre and at its right and lower neighbours. It turns the two differences
 * into a packed normal and returns that with the height, for the tests to compare with the
 * synthesised array.
 */
#include "MaterialKernelReference.h"

#include <algorithm>
#include <cmath>

namespace {

struct Vector2 {
    float x;
    float y;
};

float fract(float value)
{
    return value - std::floor(value);
}
float clamp01(float value)
{
    return std::clamp(value, 0.0f, 1.0f);
}
float blend(float from, float to, float amount)
{
    return from + (to - from) * amount;
}

// std::fmod keeps the sign of lattice, so callers add 100 × period first. For example, cell −1
// with period 12 becomes 1199, and fmod gives 11, the last cell; this wrap is what makes the noise
// tile.
float wrapLattice(float lattice, float period)
{
    return std::fmod(lattice, period);
}

// Gives a value in [0, 1) for a lattice point; seed changes both multipliers, so each seed gives a
// different pattern.
float hash(Vector2 p, float seed)
{
    Vector2 q{fract(p.x * (127.1f + 13.7f * seed)), fract(p.y * (311.7f + 7.3f * seed))};
    const float spread = q.x * (q.x + 34.23f) + q.y * (q.y + 34.23f);
    q.x += spread;
    q.y += spread;
    return fract(q.x * q.y);
}

float tilingNoise(Vector2 uv, float period, float seed)
{
    const Vector2 q{uv.x * period, uv.y * period};
    const Vector2 cell{std::floor(q.x), std::floor(q.y)};
    Vector2 f{fract(q.x), fract(q.y)};
    // The fade 3f² − 2f³ gives the blend zero slope at cell edges.
    f = {f.x * f.x * (3.0f - 2.0f * f.x), f.y * f.y * (3.0f - 2.0f * f.y)};
    const Vector2 i0{wrapLattice(cell.x + 100.0f * period, period),
                     wrapLattice(cell.y + 100.0f * period, period)};
    const Vector2 i1{wrapLattice(cell.x + 1.0f + 100.0f * period, period),
                     wrapLattice(cell.y + 1.0f + 100.0f * period, period)};
    const float a = hash(i0, seed);
    const float b = hash({i1.x, i0.y}, seed);
    const float c = hash({i0.x, i1.y}, seed);
    const float d = hash(i1, seed);
    return blend(blend(a, b, f.x), blend(c, d, f.x), f.y);
}

float fractalNoise(Vector2 uv, float period, float seed)
{
    float sum = 0.0f;
    float amplitude = 0.5f;
    // Amplitudes are 0.5, 0.25, 0.125 and 0.0625 while the period doubles each octave, so the sum
    // stays below 0.9375. Each octave shifts the seed by 1.7.
    for (int octave = 0; octave < 4; ++octave) {
        sum += amplitude * tilingNoise(uv, period, seed + 1.7f * static_cast<float>(octave));
        amplitude *= 0.5f;
        period *= 2.0f;
    }
    return sum;
}

float cellDistance(Vector2 uv, float period, float seed)
{
    const Vector2 q{uv.x * period, uv.y * period};
    const Vector2 cell{std::floor(q.x), std::floor(q.y)};
    const Vector2 f{fract(q.x), fract(q.y)};
    // Starts above any reachable squared distance: jitter lies in [0.22, 0.77) and offsets are at
    // most one cell per axis, so no candidate exceeds about 6.4.
    float nearest = 8.0f;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const Vector2 offset{static_cast<float>(dx), static_cast<float>(dy)};
            const Vector2 neighbour{wrapLattice(cell.x + offset.x + 100.0f * period, period),
                                    wrapLattice(cell.y + offset.y + 100.0f * period, period)};
            const Vector2 jitter{
                hash(neighbour, seed) * 0.55f + 0.22f,
                hash({neighbour.x + 17.1f, neighbour.y + 17.1f}, seed + 3.1f) * 0.55f + 0.22f};
            const Vector2 r{offset.x + jitter.x - f.x, offset.y + jitter.y - f.y};
            nearest = std::min(nearest, r.x * r.x + r.y * r.y);
        }
    }
    return std::sqrt(nearest);
}

float materialHeight(Vector2 uv, std::uint32_t slice)
{
    switch (slice) {
    case 0: {
        const float rock = 0.65f * fractalNoise(uv, 12, 1) + 0.35f * tilingNoise(uv, 48, 2);
        // The edges are reversed, so crack is 1 where the fractal noise sits exactly at 0.5 and
        // fades to 0 once it is 0.05 away.
        const float crack =
            smoothstepAnyOrder(0.05f, 0.0f, std::fabs(fractalNoise(uv, 6, 7) - 0.5f));
        return clamp01(rock - 0.42f * crack);
    }
    case 1: {
        const float d = cellDistance({fract(uv.x + 0.5f * uv.y), fract(1.35f * uv.y)}, 20, 4);
        const float dome = clamp01(1.0f - 1.45f * d);
        // Not clamped, but the result stays below 0.97, since dome^0.65 is at most 1 and the noise
        // is below 1.
        return std::pow(dome, 0.65f) * 0.85f + 0.12f * tilingNoise(uv, 64, 5);
    }
    case 2: {
        const float grain =
            0.5f * std::sin((42.0f * uv.y + 3.2f * fractalNoise(uv, 8, 9)) * 3.14159f) + 0.5f;
        const float pores = tilingNoise({16.0f * uv.x, 96.0f * uv.y}, 32, 3);
        return clamp01(0.55f * grain + 0.45f * pores);
    }
    // Every slice from 3 upward takes this formula.
    default: {
        const float hammer = 1.0f - 0.45f * cellDistance(uv, 18, 11);
        const float brush = 0.25f * tilingNoise({64.0f * uv.x, 8.0f * uv.y}, 32, 13);
        return clamp01(0.75f * hammer + brush);
    }
    }
}

// Per slice, how strongly the height bends the normal.
constexpr float normalStrengths[4] = {2.8f, 4.0f, 2.8f, 2.8f};

} // namespace

float smoothstepAnyOrder(float edge0, float edge1, float x)
{
    // Equal edges would divide by zero, so they act as a step: 0 below the edge, 1 at or above it.
    if (edge0 == edge1) {
        return x < edge0 ? 0.0f : 1.0f;
    }
    // A reversed pair makes the divisor negative, so t falls as x rises: (0.05, 0, 0.025) gives t
    // = 0.5 and a result of 0.5.
    const float t = clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3.0f - 2.0f * t);
}

MaterialTexelReference referenceMaterialTexel(std::uint32_t x, std::uint32_t y, std::uint32_t slice,
                                              std::uint32_t size)
{
    const float texelSize = 1.0f / static_cast<float>(size);
    // Texel centres: x = 0 of 512 maps to u ≈ 0.00098.
    const Vector2 uv{(static_cast<float>(x) + 0.5f) / static_cast<float>(size),
                     (static_cast<float>(y) + 0.5f) / static_cast<float>(size)};
    const float hc = materialHeight(uv, slice);
    // Forward differences to the next texel, wrapped with fract so the last column and row read
    // column and row 0.
    const float hx = materialHeight({fract(uv.x + texelSize), fract(uv.y)}, slice);
    const float hy = materialHeight({fract(uv.x), fract(uv.y + texelSize)}, slice);

    // normalStrengths has four entries, so slice must be below 4 here even though materialHeight
    // accepts any slice.
    const float k = normalStrengths[slice];
    const float nx = (hc - hx) * k;
    const float ny = (hc - hy) * k;
    // Normalises (nx, ny, 1) and maps each component from [−1, 1] to [0, 1], so flat ground gives
    // 0.5, 0.5.
    const float length = std::sqrt(nx * nx + ny * ny + 1.0f);
    return {nx / length * 0.5f + 0.5f, ny / length * 0.5f + 0.5f, hc, 1.0f};
}
