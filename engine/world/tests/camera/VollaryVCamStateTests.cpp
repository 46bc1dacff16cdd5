/*
 * Tests VollaryVCamState's defaults and its JSON form. The checks cover the exact compact text
 * toJSON produces, round trips through text, tolerance of an absent or null lens and of unknown
 * keys, and the error kind and coding path fromJSON reports for each kind of bad field. Each
 * failure case starts from completeObject and changes one key, so exactly one field is wrong.
 */
#include "engine/world/VollaryVCamState.h"

#include "platform/json/Json.h"

#include <gtest/gtest.h>
#include <ostream>

namespace {

namespace json = platform::json;

TEST(VollaryVCamState, StartsWithEverythingOff)
{
    const VollaryVCamState state;
    EXPECT_FALSE(state.isSimulcamActive);
    EXPECT_EQ(state.devicePitchRad, 0);
    EXPECT_EQ(state.deviceRollRad, 0);
    EXPECT_EQ(state.deviceYawRad, 0);
    EXPECT_EQ(state.headParallaxX, 0);
    EXPECT_EQ(state.headParallaxY, 0);
    EXPECT_FALSE(state.anamorphicScopeEnabled);
    EXPECT_FALSE(state.manualLensOverrideMm.has_value());
}

TEST(VollaryVCamState, EncodesFieldNamesInOrderAndOmitsAnAbsentLens)
{
    VollaryVCamState state;
    // Keys appear in declaration order, and the unset lens key is absent rather than null.
    EXPECT_EQ(json::encodeCompact(state.toJSON()),
              R"({"isSimulcamActive":false,"devicePitchRad":0,"deviceRollRad":0,)"
              R"("deviceYawRad":0,"headParallaxX":0,"headParallaxY":0,)"
              R"("anamorphicScopeEnabled":false})");

    state.isSimulcamActive = true;
    state.devicePitchRad = 0.1f;
    state.manualLensOverrideMm = 85;
    // 0.1f comes out as 0.1 and the whole-number lens as 85, with no trailing decimal point.
    EXPECT_EQ(json::encodeCompact(state.toJSON()),
              R"({"isSimulcamActive":true,"devicePitchRad":0.1,"deviceRollRad":0,)"
              R"("deviceYawRad":0,"headParallaxX":0,"headParallaxY":0,)"
              R"("anamorphicScopeEnabled":false,"manualLensOverrideMm":85})");
}

TEST(VollaryVCamState, RoundTripsThroughText)
{
    // A tiny yaw and a fractional lens make the round trip restore floats exactly under the
    // state's equality.
    const VollaryVCamState state{.isSimulcamActive = true,
                                 .devicePitchRad = -0.25f,
                                 .deviceRollRad = 0.3f,
                                 .deviceYawRad = 1.0e-7f,
                                 .headParallaxX = 0.001f,
                                 .headParallaxY = -2.5f,
                                 .anamorphicScopeEnabled = true,
                                 .manualLensOverrideMm = 135.5f};
    const std::string text = json::encodeCompact(state.toJSON());
    EXPECT_EQ(VollaryVCamState::fromJSON(json::decode(text)), state);

    // Repeated without the lens to cover the path where the key is left out.
    VollaryVCamState withoutLens = state;
    withoutLens.manualLensOverrideMm.reset();
    EXPECT_EQ(VollaryVCamState::fromJSON(json::decode(json::encodeCompact(withoutLens.toJSON()))),
              withoutLens);
}

// anamorphicScopeEnabled is true here, unlike the default, so decoding it shows the field is read
// rather than defaulted.
constexpr const char* completeObject =
    R"({"isSimulcamActive":false,"devicePitchRad":0,"deviceRollRad":0,"deviceYawRad":0,)"
    R"("headParallaxX":0,"headParallaxY":0,"anamorphicScopeEnabled":true})";

TEST(VollaryVCamState, AbsentOrNullLensAndUnknownKeysDecode)
{
    json::Value object = json::decode(completeObject);
    EXPECT_FALSE(VollaryVCamState::fromJSON(object).manualLensOverrideMm.has_value());
    EXPECT_TRUE(VollaryVCamState::fromJSON(object).anamorphicScopeEnabled);

    // An explicit null lens decodes as unset, and the unknown key is ignored rather than rejected.
    object["manualLensOverrideMm"] = nullptr;
    object["futureSetting"] = "ignored";
    EXPECT_FALSE(VollaryVCamState::fromJSON(object).manualLensOverrideMm.has_value());
}

struct DecodingFailureCase {
    const char* name;
    const char* key;
    json::Value replacement; // a discarded value removes the key
    json::DecodingErrorKind kind;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const DecodingFailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class VollaryVCamStateDecodingFailure : public testing::TestWithParam<DecodingFailureCase> {};

TEST_P(VollaryVCamStateDecodingFailure, RaisesTheDecoderError)
{
    const DecodingFailureCase& c = GetParam();
    json::Value object = json::decode(completeObject);
    // A discarded replacement removes the key to test a missing field; any other value overwrites
    // the key.
    if (c.replacement.is_discarded()) {
        object.erase(c.key);
    } else {
        object[c.key] = c.replacement;
    }
    try {
        VollaryVCamState::fromJSON(object);
        FAIL() << "decoded";
    } catch (const json::DecodingError& error) {
        EXPECT_EQ(error.kind(), c.kind);
        // At the top level the coding path is just the key's name, with no prefix.
        EXPECT_EQ(error.codingPath(), c.key);
    }
}

// A discarded JSON value is the removal marker; no real replacement value is discarded.
const json::Value removed = json::Value::value_t::discarded;

// A missing key gives keyNotFound, null in a required field gives valueNotFound, and a wrong type
// gives typeMismatch. The optional lens is still type-checked when present.
INSTANTIATE_TEST_SUITE_P(
    Cases, VollaryVCamStateDecodingFailure,
    testing::Values(DecodingFailureCase{"MissingYaw", "deviceYawRad", removed,
                                        json::DecodingErrorKind::keyNotFound},
                    DecodingFailureCase{"MissingSimulcam", "isSimulcamActive", removed,
                                        json::DecodingErrorKind::keyNotFound},
                    DecodingFailureCase{"NullParallax", "headParallaxX", nullptr,
                                        json::DecodingErrorKind::valueNotFound},
                    DecodingFailureCase{"NumberForBool", "anamorphicScopeEnabled", 1,
                                        json::DecodingErrorKind::typeMismatch},
                    DecodingFailureCase{"StringForFloat", "devicePitchRad", "0.5",
                                        json::DecodingErrorKind::typeMismatch},
                    DecodingFailureCase{"StringForLens", "manualLensOverrideMm", "85",
                                        json::DecodingErrorKind::typeMismatch}),
    [](const testing::TestParamInfo<DecodingFailureCase>& info) { return info.param.name; });

TEST(VollaryVCamState, ANonObjectFailsToDecode)
{
    // An array in place of an object must throw a DecodingError; this test does not check the
    // kind.
    EXPECT_THROW(VollaryVCamState::fromJSON(json::decode("[1,2]")), json::DecodingError);
}

} // namespace
