/*
 * Checks that VollaryLocalizedASCMetadata writes its six string fields as a flat JSON object in
 * declaration order. It must also read back what it wrote while ignoring extra keys. A missing or
 * non-string field must be reported with that field's key as the coding path.
 */
#include "engine/world/VollaryLocalizedASCMetadata.h"

#include "platform/json/Json.h"

#include <gtest/gtest.h>

namespace {

namespace json = platform::json;

// The values include non-ASCII letters, a quote, a slash and a newline, so escaping is exercised.
const VollaryLocalizedASCMetadata listing{
    .localeCode = "pt-BR",
    .appName = "Mesa Real",
    .subtitle = "Gamão, Ur e Kalah",
    .keywords = "gamão,ur,kalah",
    .promotionalText = "Jogue \"agora\" / já",
    .description = "Três jogos clássicos.\nDois jogadores.",
};

TEST(VollaryLocalizedASCMetadata, WritesTheSixFieldsInDeclarationOrder)
{
    // The encoder is expected to escape the quotes and write '/' as \/, while keeping the accented
    // letters unescaped.
    EXPECT_EQ(json::encodeCompact(listing.toJSON()),
              R"({"localeCode":"pt-BR","appName":"Mesa Real","subtitle":"Gamão, Ur e Kalah",)"
              R"("keywords":"gamão,ur,kalah","promotionalText":"Jogue \"agora\" \/ já",)"
              R"("description":"Três jogos clássicos.\nDois jogadores."})");
}

TEST(VollaryLocalizedASCMetadata, RoundTripsAndIgnoresUnknownKeys)
{
    EXPECT_EQ(
        VollaryLocalizedASCMetadata::fromJSON(json::decode(json::encodeCompact(listing.toJSON()))),
        listing);

    json::Value object = listing.toJSON();
    object["screenshots"] = json::Value::array();
    EXPECT_EQ(VollaryLocalizedASCMetadata::fromJSON(object), listing);
}

TEST(VollaryLocalizedASCMetadata, RequiresEveryFieldAsAString)
{
    // Each removal is checked against the key it removed, so codingPath is expected to be that
    // bare key name.
    const std::vector<std::pair<const char*, json::DecodingErrorKind>> removals{
        {"localeCode", json::DecodingErrorKind::keyNotFound},
        {"description", json::DecodingErrorKind::keyNotFound},
    };
    for (const auto& [key, kind] : removals) {
        json::Value object = listing.toJSON();
        object.erase(key);
        try {
            VollaryLocalizedASCMetadata::fromJSON(object);
            ADD_FAILURE() << key << " decoded";
        } catch (const json::DecodingError& error) {
            EXPECT_EQ(error.kind(), kind) << key;
            EXPECT_EQ(error.codingPath(), key);
        }
    }

    // A number where a string belongs fails as a type mismatch, not as a missing key.
    json::Value numberKeywords = listing.toJSON();
    numberKeywords["keywords"] = 3;
    try {
        VollaryLocalizedASCMetadata::fromJSON(numberKeywords);
        ADD_FAILURE() << "decoded";
    } catch (const json::DecodingError& error) {
        EXPECT_EQ(error.kind(), json::DecodingErrorKind::typeMismatch);
        EXPECT_EQ(error.codingPath(), "keywords");
    }
}

} // namespace
