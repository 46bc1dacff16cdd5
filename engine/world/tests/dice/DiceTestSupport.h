#pragma once

// Comparisons, the world's random generator and its throw, shared by the dice tests.

#include "engine/world/VollaryDieBody.h"

#include <algorithm>
#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <span>
#include <vector>

// Every field equal, so two runs that should be identical are compared exactly.
inline bool sameState(const VollaryDieBody& a, const VollaryDieBody& b)
{
    return a.position == b.position && a.velocity == b.velocity && a.orientation == b.orientation &&
           a.angularVelocity == b.angularVelocity && a.isTetrahedralUrDie == b.isTetrahedralUrDie &&
           a.isSettled == b.isSettled && a.settledValue == b.settledValue &&
           a.bounceCount == b.bounceCount && a.settleTimer == b.settleTimer &&
           a.tintRGB == b.tintRGB;
}

inline bool sameState(std::span<const VollaryDieBody> a, std::span<const VollaryDieBody> b)
{
    const auto equal = [](const VollaryDieBody& x, const VollaryDieBody& y) {
        return sameState(x, y);
    };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), equal);
}

// Outward local axis of cube face `pip` (1 to 6).
inline glm::vec3 cubeFaceAxis(std::int64_t pip)
{
    constexpr glm::vec3 axes[] = {{0, 1, 0},  {0, 0, 1},  {1, 0, 0},
                                  {-1, 0, 0}, {0, 0, -1}, {0, -1, 0}};
    return axes[pip - 1];
}

// A quaternion and its negation are the same rotation.
inline float rotationDistance(const platform::Quaternion& a, const platform::Quaternion& b)
{
    return std::min((a - b).length(), (a + b).length());
}

// The world's xorshift64* generator.
struct Xorshift64Star {
    std::uint64_t state;

    std::uint64_t nextRandom()
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 0x2545F4914F6CDD1DULL;
    }

    float nextFloat01() { return float(nextRandom() & 0xFFFFFF) / 16777216.0f; }
};

// A tray and the dice the world throws into it.
struct DiceTray {
    glm::vec3 center;
    glm::vec2 halfExtents;
    float floorY;
    // Offset of the launch row along X and its depth.
    float launchShiftX;
    float launchZ;
    bool isTetrahedral;
    int diceCount;
};

inline const DiceTray backgammonTray{{-2, 0, 0}, {3.2f, 2.4f}, 0.48f, 2, 0, false, 2};
inline const DiceTray royalUrTray{{0, 0, 6.6f}, {3.2f, 2.4f}, 0.05f, 0, 6.6f, true, 4};

inline std::vector<VollaryDieBody> restingDice(const DiceTray& tray)
{
    std::vector<VollaryDieBody> dice;
    for (int index = 0; index < tray.diceCount; ++index) {
        dice.emplace_back(glm::vec3(1.4f * float(index), tray.floorY + 0.48f, tray.launchZ),
                          tray.isTetrahedral, glm::vec3(1));
    }
    return dice;
}

// Launches every die as the world's throw does; orientation and counts carry over.
inline void launch(std::vector<VollaryDieBody>& dice, const DiceTray& tray, Xorshift64Star& random)
{
    const float count = float(dice.size());
    for (std::size_t index = 0; index < dice.size(); ++index) {
        VollaryDieBody& die = dice[index];
        const float i = float(index);
        die.isSettled = false;
        die.settleTimer = 0;
        die.position = {1.4f * i - 0.7f * (count - 1) - tray.launchShiftX, 4 + 0.35f * i,
                        tray.launchZ};
        // Drawn one by one: the order of evaluation of arguments is not fixed.
        const float r1 = random.nextFloat01();
        const float r2 = random.nextFloat01();
        const float r3 = random.nextFloat01();
        const float r4 = random.nextFloat01();
        const float r5 = random.nextFloat01();
        const float r6 = random.nextFloat01();
        const float r7 = random.nextFloat01();
        die.velocity = {(r1 - 0.5f) * 3, -4.4f, (r2 - 0.5f) * 2.4f};
        const float spinX = 14 * r3 + 7;
        const float spinZ = 14 * r6 + 7;
        die.angularVelocity = {r4 < 0.5f ? -spinX : spinX, 12 * r5 + 6, r7 < 0.5f ? -spinZ : spinZ};
    }
}
