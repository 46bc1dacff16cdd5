#include "platform/core/Quaternion.h"

#include <cmath>
#include <gtest/gtest.h>

using platform::Quaternion;

namespace {

void expectNear(glm::vec3 actual, glm::vec3 expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-6f);
    EXPECT_NEAR(actual.y, expected.y, 1e-6f);
    EXPECT_NEAR(actual.z, expected.z, 1e-6f);
}

} // namespace

TEST(Quaternion, PositiveYawTurnsXTowardsMinusZ)
{
    const Quaternion yaw = Quaternion::fromAxisAngle({0, 1, 0}, float(M_PI / 2));
    expectNear(yaw.rotate({1, 0, 0}), {0, 0, -1});
    expectNear(yaw.rotationMatrix3() * glm::vec3(1, 0, 0), {0, 0, -1});
}

TEST(Quaternion, ProductAppliesRightOperandFirst)
{
    const Quaternion aboutX = Quaternion::fromAxisAngle({1, 0, 0}, float(M_PI / 2));
    const Quaternion aboutY = Quaternion::fromAxisAngle({0, 1, 0}, float(M_PI / 2));
    // +Z turned about X goes to -Y, which a turn about Y leaves alone.
    expectNear((aboutY * aboutX).rotate({0, 0, 1}), {0, -1, 0});
    // +Z turned about Y goes to +X, which a turn about X leaves alone.
    expectNear((aboutX * aboutY).rotate({0, 0, 1}), {1, 0, 0});
}

TEST(Quaternion, MatrixAgreesWithRotate)
{
    const Quaternion q = Quaternion{0.3f, -0.5f, 0.2f, 0.78f}.normalized();
    const glm::vec3 v{0.4f, -1.2f, 2.5f};
    expectNear(q.rotationMatrix3() * v, q.rotate(v));
    expectNear((q * q.conjugate()).imaginary(), {0, 0, 0});
}

TEST(Quaternion, NormalizingZeroGivesIdentity)
{
    EXPECT_EQ(Quaternion({0, 0, 0, 0}).normalized(), Quaternion::identity());
    EXPECT_NEAR(Quaternion({0, 0, 3, 4}).normalized().w, 0.8f, 1e-7f);
}
