/*
 * Checks that the facecam background modes and shapes convert to and from their exact raw strings,
 * encode to JSON as those strings, and hash exactly like them. It also checks that near-miss texts
 * and non-string JSON fail to decode. A single generic helper runs every check from a table of
 * expected pairs and rejected texts.
 */
#include "TallowickCreatorStudio/Facecam/TeskFacecamBackgroundModeV1045.h"
#include "platform/json/Json.h"
#include "TallowickCreatorStudio/Facecam/TeskFacecamShapeV1045.h"

#include "RawValueRoundTrip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The raw values, then the JSON coding and the hash, which follow the raw value. The texts that
// must not decode: other case, extra spaces, the case name instead of the raw value.
template <class Enumeration, class FromRaw, class FromJSON, std::size_t count>
void expectRawValueCoding(const RawValueTable<Enumeration, std::string>& table,
                          const std::array<Enumeration, count>& allCases, FromRaw fromRaw,
                          FromJSON fromJSON)
{
    // rawValue is wrapped in a lambda because an overloaded name cannot be passed as a function
    // argument; the lambda's parameter type picks this enumeration's overload.
    expectRawValueRoundTrip(
        table, allCases, [](Enumeration value) { return rawValue(value); }, fromRaw);
    for (const auto& [value, text] : table.cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(platform::json::encodeCompact(toJSON(value)), "\"" + text + "\"");
        EXPECT_EQ(fromJSON(platform::json::decode("\"" + text + "\"")), value);
        // Ties each case's hash to its raw text: the case with raw value "Circle" must hash
        // exactly as the string_view "Circle" does.
        EXPECT_EQ(std::hash<Enumeration>{}(value), std::hash<std::string_view>{}(text));
    }
    for (const std::string& text : table.rejected) {
        SCOPED_TRACE(text);
        // Rejected texts are wrapped directly as JSON string values rather than parsed, so each
        // reaches the decoder as a string and only its content can make it fail.
        EXPECT_THROW(fromJSON(platform::json::Value(text)), platform::json::DecodingError);
    }
    EXPECT_THROW(fromJSON(platform::json::decode("1")), platform::json::DecodingError);
    // "Cutout" is a valid shape raw value, so for shapes this fails only because the text arrives
    // inside an array rather than as a bare string.
    EXPECT_THROW(fromJSON(platform::json::decode("[\"Cutout\"]")), platform::json::DecodingError);
}

} // namespace

TEST(FacecamEnumerations, BackgroundModesCodeAsTheirExactRawValues)
{
    const RawValueTable<TeskFacecamBackgroundModeV1045, std::string> table{
        {
            {TeskFacecamBackgroundModeV1045::cutoutNoBackground, "BG Occlusion"},
            {TeskFacecamBackgroundModeV1045::studioBlur, "BG Blur"},
            {TeskFacecamBackgroundModeV1045::fullCamera, "Full Cam"},
        },
        {"bg occlusion", "BG  Blur", "Full Cam ", "fullCamera", ""},
    };
    expectRawValueCoding(table, allFacecamBackgroundModes, facecamBackgroundModeFromRawValue,
                         facecamBackgroundModeFromJSON);
}

TEST(FacecamEnumerations, ShapesCodeAsTheirExactRawValues)
{
    const RawValueTable<TeskFacecamShapeV1045, std::string> table{
        {
            {TeskFacecamShapeV1045::freeCutout, "Cutout"},
            {TeskFacecamShapeV1045::circle, "Circle"},
            {TeskFacecamShapeV1045::rounded, "Rounded"},
        },
        {"cutout", "CIRCLE", " Rounded", "freeCutout", ""},
    };
    expectRawValueCoding(table, allFacecamShapes, facecamShapeFromRawValue, facecamShapeFromJSON);
}
