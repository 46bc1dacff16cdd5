/*
 * Checks that decoding a database row into a record keeps a well-formed row whole and turns each
 * malformed one into an error. Each refusing case starts again from the one good row and changes a
 * single column, so a row that decodes can be laid on that one change.
 */
#include "platform/cloud/CloudRecordRow.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using platform::CloudError;
using platform::CloudRecord;
using platform::CloudRecordRow;

// Every column here passes: the fields are a JSON object of text values, the version and time are
// decimal text, and the time may be negative.
CloudRecordRow goodRow()
{
    return {.recordName = "siege",
            .fields = R"({"title":"Siege","author":"VAREK-M6"})",
            .owner = "usera",
            .version = "3",
            .modifiedMicroseconds = "-12"};
}

TEST(CloudRecordRow, DecodesAWellFormedRow)
{
    const auto decoded = platform::decodeCloudRecordRow("TeskUGCStageBlueprint", goodRow());
    ASSERT_TRUE(std::holds_alternative<CloudRecord>(decoded));
    // The JSON names "title" first and the expected record lists "author" first, so the order of
    // the fields in the text does not reach the record; the record type comes from the decoder's
    // argument, not from the row.
    EXPECT_EQ(std::get<CloudRecord>(decoded),
              (CloudRecord{.recordType = "TeskUGCStageBlueprint",
                           .recordName = "siege",
                           .fields = {{"author", "VAREK-M6"}, {"title", "Siege"}},
                           .owner = "usera",
                           .version = 3,
                           .modifiedMicroseconds = -12}));

    // The edges that still decode: an empty name, an empty object for the fields, and the version
    // and time at the largest and smallest 64-bit values.
    CloudRecordRow extremes = goodRow();
    extremes.recordName = "";
    extremes.fields = std::string_view("{}");
    extremes.version = "9223372036854775807";
    extremes.modifiedMicroseconds = "-9223372036854775808";
    const auto decodedExtremes = platform::decodeCloudRecordRow("T", extremes);
    ASSERT_TRUE(std::holds_alternative<CloudRecord>(decodedExtremes));
    EXPECT_EQ(std::get<CloudRecord>(decodedExtremes).version,
              std::numeric_limits<std::int64_t>::max());
}

TEST(CloudRecordRow, RefusesEveryMalformedRowWithAReason)
{
    // Each text is one past its bound: a name of cloudRecordKeyLimit + 1 bytes, an owner of
    // cloudOwnerLimit + 1, and fields whose title alone fills cloudRecordFieldsLimit, so that with
    // the 12 bytes of {"title":""} around it the whole text is over.
    const std::string tooLongName(platform::cloudRecordKeyLimit + 1, 'n');
    const std::string tooLongOwner(platform::cloudOwnerLimit + 1, 'o');
    const std::string tooLargeFields =
        "{\"title\":\"" + std::string(platform::cloudRecordFieldsLimit, 'x') + "\"}";
    // Given its length, so that the string keeps the zero byte and the "b" after it.
    const std::string zeroByte("a\0b", 3);
    // Each case names what it breaks, a function that changes the row, and the text that function
    // takes, or null where the change needs none; "version beyond 64 bits" is one above the
    // largest value the extremes accept.
    const struct {
        const char* what;
        void (*change)(CloudRecordRow&, const std::string&);
        const std::string* text;
    } cases[] = {
        {"null name", [](CloudRecordRow& row, const std::string&) { row.recordName.reset(); },
         nullptr},
        {"null fields", [](CloudRecordRow& row, const std::string&) { row.fields.reset(); },
         nullptr},
        {"null owner", [](CloudRecordRow& row, const std::string&) { row.owner.reset(); }, nullptr},
        {"null version", [](CloudRecordRow& row, const std::string&) { row.version.reset(); },
         nullptr},
        {"null time",
         [](CloudRecordRow& row, const std::string&) { row.modifiedMicroseconds.reset(); },
         nullptr},
        {"long name", [](CloudRecordRow& row, const std::string& text) { row.recordName = text; },
         &tooLongName},
        {"zero byte in name",
         [](CloudRecordRow& row, const std::string& text) { row.recordName = text; }, &zeroByte},
        {"invalid UTF-8 name",
         [](CloudRecordRow& row, const std::string&) { row.recordName = "\xC3\x28"; }, nullptr},
        {"empty owner", [](CloudRecordRow& row, const std::string&) { row.owner = ""; }, nullptr},
        {"long owner", [](CloudRecordRow& row, const std::string& text) { row.owner = text; },
         &tooLongOwner},
        {"invalid UTF-8 owner", [](CloudRecordRow& row, const std::string&) { row.owner = "\xFF"; },
         nullptr},
        {"fields too large",
         [](CloudRecordRow& row, const std::string& text) { row.fields = text; }, &tooLargeFields},
        {"fields no JSON", [](CloudRecordRow& row, const std::string&) { row.fields = "{"; },
         nullptr},
        {"fields an array", [](CloudRecordRow& row, const std::string&) { row.fields = "[]"; },
         nullptr},
        {"field a number",
         [](CloudRecordRow& row, const std::string&) { row.fields = R"({"likes":5})"; }, nullptr},
        {"field null",
         [](CloudRecordRow& row, const std::string&) { row.fields = R"({"title":null})"; },
         nullptr},
        {"version a fraction", [](CloudRecordRow& row, const std::string&) { row.version = "1.5"; },
         nullptr},
        {"version empty", [](CloudRecordRow& row, const std::string&) { row.version = ""; },
         nullptr},
        {"version beyond 64 bits",
         [](CloudRecordRow& row, const std::string&) { row.version = "9223372036854775808"; },
         nullptr},
        {"time with a space",
         [](CloudRecordRow& row, const std::string&) { row.modifiedMicroseconds = " 1"; }, nullptr},
    };
    // The row's columns view the case's text, which must outlive the decoding: both arms name
    // strings that stand, so the text is not copied into a temporary.
    const std::string noText;
    for (const auto& each : cases) {
        CloudRecordRow row = goodRow();
        each.change(row, each.text != nullptr ? *each.text : noText);
        const auto decoded = platform::decodeCloudRecordRow("TeskUGCStageBlueprint", row);
        // The case's name goes with each failure, and only the start of the description is
        // checked, so the reason after the colon may say in any words what was wrong.
        ASSERT_TRUE(std::holds_alternative<CloudError>(decoded)) << each.what;
        EXPECT_TRUE(std::get<CloudError>(decoded).description.starts_with(
            "The cloud database holds a record that cannot be read: "))
            << each.what;
    }
}

} // namespace
