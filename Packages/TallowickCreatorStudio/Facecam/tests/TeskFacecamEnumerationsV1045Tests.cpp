/*
 * Checks that the two facecam enumerations code as exact raw-value strings, both directly and
 * through JSON. It also checks that each case hashes like its raw text. One table-driven helper
 * runs both enumerations. It ties the table's order to the enumeration's all-cases array and
 * requires every listed near-miss text to be refused.
 */
#include "TallowickCreatorStudio/Facecam/TeskFacecamBackgroundModeV1045.h"
#include "platform/json/Json.h"
#include "TallowickCreatorStudio/Facecam/TeskFacecamShapeV1045.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each enumeration's cases in declaration order with their raw values, and texts that must
// not decode: other case, extra spaces, the case name instead of the raw value.
template <class Enumeration> struct EnumerationTable {
    std::vector<std::pair<Enumeration, std::string>> cases;
    std::vector<std::string> rejected;
};

// `count` is deduced from the all-cases array. Each case must survive rawValue, fromRaw, toJSON as
// a quoted string, and fromJSON, and must hash like its text. Rejected texts must give an empty
// optional and a decoding throw. Non-string JSON, a number or an array, must throw too.
template <class Enumeration, class FromRaw, class FromJSON, std::size_t count>
void expectRawValueCoding(const EnumerationTable<Enumeration>& table,
                          const std::array<Enumeration, count>& allCases, FromRaw fromRaw,
                          FromJSON fromJSON)
{
    // ASSERT stops the test before the loop could index past the all-cases array.
    ASSERT_EQ(allCases.size(), table.cases.size());
    for (std::size_t index = 0; index < table.cases.size(); ++index) {
        const auto& [value, text] = table.cases[index];
        SCOPED_TRACE(text);
        EXPECT_EQ(allCases[index], value) << "all cases list the declaration order";
        EXPECT_EQ(rawValue(value), text);
        EXPECT_EQ(fromRaw(text), value);
        EXPECT_EQ(platform::json::encodeCompact(toJSON(value)), "\"" + text + "\"");
        EXPECT_EQ(fromJSON(platform::json::decode("\"" + text + "\"")), value);
        // The enumeration's std::hash must equal the string_view hash of its raw text, so a case
        // and its text land in the same bucket.
        EXPECT_EQ(std::hash<Enumeration>{}(value), std::hash<std::string_view>{}(text));
    }
    for (const std::string& text : table.rejected) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(fromRaw(text).has_value());
        // Rejected texts go in as JSON string values, so only the text check can refuse them.
        EXPECT_THROW(fromJSON(platform::json::Value(text)), platform::json::DecodingError);
    }
    EXPECT_THROW(fromJSON(platform::json::decode("1")), platform::json::DecodingError);
    EXPECT_THROW(fromJSON(platform::json::decode("[\"Cutout\"]")), platform::json::DecodingError);
}

} // namespace

TEST(TeskFacecamEnumerationsV1045, BackgroundModesCodeAsTheirExactRawValues)
{
    const EnumerationTable<TeskFacecamBackgroundModeV1045> table{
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

TEST(TeskFacecamEnumerationsV1045, ShapesCodeAsTheirExactRawValues)
{
    const EnumerationTable<TeskFacecamShapeV1045> table{
        {
            {TeskFacecamShapeV1045::freeCutout, "Cutout"},
            {TeskFacecamShapeV1045::circle, "Circle"},
            {TeskFacecamShapeV1045::rounded, "Rounded"},
        },
        {"cutout", "CIRCLE", " Rounded", "freeCutout", ""},
    };
    expectRawValueCoding(table, allFacecamShapes, facecamShapeFromRawValue, facecamShapeFromJSON);
}
