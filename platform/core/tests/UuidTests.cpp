/*
 * Checks makeRandomUuid and uuidText. Sixty-four generated values must all carry version 4 and the
 * RFC 4122 variant, all print as lowercase 8-4-4-4-12 hex groups, and all differ from each other.
 */
#include "platform/core/Uuid.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

TEST(Uuid, CarriesTheVersionAndVariantOfARandomUuid)
{
    std::set<platform::Uuid> seen;
    for (int round = 0; round < 64; ++round) {
        const platform::Uuid uuid = platform::makeRandomUuid();
        // The high nibble of byte 6 is the version, which becomes the first digit of the third
        // group, hence the literal 4 in the pattern. The top two bits of byte 8 are 10, so the
        // fourth group starts with 8, 9, a or b.
        EXPECT_EQ(uuid[6] >> 4, 4);
        EXPECT_EQ(uuid[8] >> 6, 2);
        EXPECT_TRUE(std::regex_match(
            platform::uuidText(uuid),
            std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 64u);
}

TEST(Uuid, TextIsTheCanonicalForm)
{
    // Byte 6 is 0x46 and byte 8 is 0x88, so these fixed bytes also carry a valid version and
    // variant.
    const platform::Uuid uuid{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x46, 0x77,
                              0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    EXPECT_EQ(platform::uuidText(uuid), "00112233-4455-4677-8899-aabbccddeeff");
}
