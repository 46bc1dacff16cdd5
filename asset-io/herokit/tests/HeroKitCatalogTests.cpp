// The catalog's names and lookup order, and decoding of hero mesh files: the header checks, the
// index expansion over meshlets, the height range and the grounding verdict of the audit.

#include "asset-io/herokit/TeskBlenderHeroKitCatalogV1040.h"
#include "platform/json/Json.h"

#include "HeroTestFiles.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>

using herokit::testing::handMadeLayout;
using herokit::testing::MeshletSpec;
using herokit::testing::ScratchFolder;

namespace {

using Catalog = TeskBlenderHeroKitCatalogV1040;

// Decodes under a fixed file name, which the audit then reports as its filename.
std::optional<DecodedHeroMesh> decode(const std::vector<std::uint8_t>& bytes)
{
    return Catalog::decodeTWMSv2(bytes, "Hero_Test.twmesh");
}

// Overwrites four bytes in host byte order, used to corrupt one header field of a valid file at a
// time.
void patchUInt32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof(value));
}

// 103 vertices and two meshlets of one triangle each, at vertex offsets 0 and 100.
TwmsLayout twoMeshletLayout()
{
    return handMadeLayout(103, {0.0f, 0.5f}, {{0, {0, 1, 2}}, {100, {0, 1, 2}}});
}

} // namespace

// The array comparison fixes both the six names and their slot order, which other tests index by
// slot number.
TEST(HeroKitCatalog, NamesTheSixHeroFilesInSlotOrder)
{
    const std::array<std::string_view, 6> expected = {
        "Hero_GrandPiano_V1040.twmesh",    "Hero_CrystalChandelier_V1040.twmesh",
        "Hero_CoopMoverBot_V1040.twmesh",  "Hero_PlasmaCoreTank_V1040.twmesh",
        "Hero_GolfProAvatar_V1040.twmesh", "Hero_SiliconDiePackage_V1040.twmesh",
    };
    EXPECT_EQ(Catalog::canonicalFilenames, expected);
}

// Cases are sets of places holding the file; the earliest present place wins in the order
// developer folder, GoldenVaultPack under resources, resources itself, e.g. goldenVault |
// resources finds GoldenVaultPack.
TEST(HeroKitCatalog, LooksInDeveloperFolderThenGoldenVaultPackThenResources)
{
    enum Place { developer = 1, goldenVault = 2, resources = 4 };
    struct Case {
        int present;
        std::optional<Place> found;
    };
    const Case cases[] = {
        {0, std::nullopt},          {resources, resources},
        {goldenVault, goldenVault}, {goldenVault | resources, goldenVault},
        {developer, developer},     {developer | goldenVault | resources, developer},
    };
    const std::string_view name = Catalog::canonicalFilenames[2];
    const TwmsLayout layout = twoMeshletLayout();
    for (const Case& testCase : cases) {
        const ScratchFolder scratch;
        const HeroAssetLocations locations{scratch.path() / "developer",
                                           scratch.path() / "resources"};
        std::filesystem::create_directories(locations.developerFolder);
        std::filesystem::create_directories(locations.resourceFolder);
        // Indexed to match the Place bits: bit 1 << i marks places[i].
        const std::filesystem::path places[] = {
            locations.developerFolder / name,
            locations.resourceFolder / "GoldenVaultPack" / name,
            locations.resourceFolder / name,
        };
        for (int place = 0; place < 3; ++place) {
            if ((testCase.present & (1 << place)) != 0) {
                // The write is given its folder relative to the scratch root, hence
                // lexically_relative.
                scratch.write(layout, name,
                              places[place].parent_path().lexically_relative(scratch.path()));
            }
        }
        const auto located = Catalog::locateHeroAsset(name, locations);
        SCOPED_TRACE(testCase.present);
        if (!testCase.found) {
            EXPECT_FALSE(located);
            continue;
        }
        const int index = *testCase.found == developer ? 0 : *testCase.found == goldenVault ? 1 : 2;
        EXPECT_EQ(located, places[index]);
    }
}

TEST(HeroKitCatalog, LookupStaysInsideItsFoldersAndTakesOnlyFiles)
{
    const ScratchFolder scratch;
    const HeroAssetLocations locations{{}, scratch.path() / "resources"};
    scratch.write(twoMeshletLayout(), "Outside.twmesh");
    std::filesystem::create_directories(locations.resourceFolder / "GoldenVaultPack" /
                                        "Hero_Folder.twmesh");
    scratch.write(twoMeshletLayout(), "Hero_Folder.twmesh", "resources");

    // Names that climb out with .. find nothing even though Outside.twmesh really exists one level
    // up; empty and dot names find nothing either.
    for (const std::string_view name :
         {"../Outside.twmesh", "GoldenVaultPack/../../Outside.twmesh", "", ".", ".."}) {
        EXPECT_FALSE(Catalog::locateHeroAsset(name, locations)) << name;
    }
    // A folder of the file's name in the preferred place does not hide the file behind it.
    EXPECT_EQ(Catalog::locateHeroAsset("Hero_Folder.twmesh", locations),
              locations.resourceFolder / "Hero_Folder.twmesh");
}

// Each meshlet's local triangle indices are offset by its vertex offset: the second meshlet's 0,
// 1, 2 become 100, 101, 102.
TEST(HeroKitCatalog, ExpandsEachMeshletFromItsVertexOffset)
{
    const std::vector<std::uint8_t> bytes = TwmsWriter::encode(twoMeshletLayout());
    const auto mesh = decode(bytes);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->indices, (std::vector<std::uint32_t>{0, 1, 2, 100, 101, 102}));
    EXPECT_EQ(mesh->audit.triangleCount, 2);
    EXPECT_EQ(mesh->audit.meshletCount, 2);
    EXPECT_EQ(mesh->audit.vertexCount, 103);
    EXPECT_EQ(mesh->audit.fileSizeBytes, static_cast<std::int64_t>(bytes.size()));
    EXPECT_EQ(mesh->audit.filename, "Hero_Test.twmesh");
    EXPECT_EQ(mesh->vertices.size(), 103u);
}

TEST(HeroKitCatalog, RefusesFilesTheFormatDoesNotAllow)
{
    const std::vector<std::uint8_t> valid = TwmsWriter::encode(twoMeshletLayout());
    TwmsLayout version1 = twoMeshletLayout();
    version1.version = TwmsVersion::version1;

    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"version 1", TwmsWriter::encode(version1)});
    cases.push_back({"the header alone", {valid.begin(), valid.begin() + 20}});
    cases.push_back({"one byte short", {valid.begin(), valid.end() - 1}});
    // A copy of the valid file whose first byte is then overwritten so the magic no longer
    // matches.
    cases.push_back({"another magic", valid});
    cases.back().bytes[0] = 'X';
    // Each patch zeroes or shrinks one header field of an otherwise valid copy.
    for (const auto& [offset, value, what] :
         {std::tuple{8u, 0u, "no meshlet"}, std::tuple{12u, 0u, "no vertex"},
          std::tuple{16u, 2u, "a blob shorter than a triangle"}}) {
        cases.push_back({what, valid});
        patchUInt32(cases.back().bytes, offset, value);
    }
    for (const Case& testCase : cases) {
        EXPECT_FALSE(decode(testCase.bytes)) << testCase.what;
    }
    // The untouched file decodes, so each refusal comes from its single change.
    EXPECT_TRUE(decode(valid));
}

TEST(HeroKitCatalog, DropsTrianglesThatReachPastTheVertices)
{
    // Vertex 3 does not exist: the triangle using it goes, the other stays.
    const auto some =
        decode(TwmsWriter::encode(handMadeLayout(3, {0.0f, 1.0f}, {{0, {0, 1, 2, 1, 2, 3}}})));
    ASSERT_TRUE(some);
    EXPECT_EQ(some->indices, (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(some->audit.triangleCount, 1);

    // A vertex offset of 1 moves 0, 1, 2 to 1, 2, 3, dropping the only triangle; a mesh left with
    // no triangle is refused as a whole.
    const auto none = decode(TwmsWriter::encode(handMadeLayout(3, {0.0f, 1.0f}, {{1, {0, 1, 2}}})));
    EXPECT_FALSE(none);
}

// The cases bracket the grounding verdict: minY -0.024 passes and -0.025 fails, maxY 0.21 passes
// and 0.2 fails, while 0.01 to 1.5 passes.
TEST(HeroKitCatalog, AuditsTheHeightRangeAndGrounding)
{
    struct Case {
        std::vector<float> heights;
        float minY;
        float maxY;
        bool grounded;
    };
    const float nan = std::nanf("");
    // NaN heights are skipped: all-NaN leaves the range at its starting values of 1e9 and -1e9 and
    // is not grounded, while NaN among real heights leaves 0 to 0.8.
    const Case cases[] = {
        {{0.0f, 0.2f}, 0.0f, 0.2f, false},
        {{-0.025f, 1.0f}, -0.025f, 1.0f, false},
        {{0.01f, 1.5f}, 0.01f, 1.5f, true},
        {{-0.024f, 0.21f}, -0.024f, 0.21f, true},
        {{nan}, 1'000'000'000.0f, -1'000'000'000.0f, false},
        {{nan, 0.0f, 0.8f}, 0.0f, 0.8f, true},
    };
    for (const Case& testCase : cases) {
        const auto mesh =
            decode(TwmsWriter::encode(handMadeLayout(3, testCase.heights, {{0, {0, 1, 2}}})));
        ASSERT_TRUE(mesh);
        EXPECT_EQ(mesh->audit.minY, testCase.minY);
        EXPECT_EQ(mesh->audit.maxY, testCase.maxY);
        EXPECT_EQ(mesh->audit.groundedOK, testCase.grounded)
            << testCase.minY << " " << testCase.maxY;
    }
}

// Keys come out in field order with compact numbers (minY 0 prints as 0), and decoding the value
// gives back an equal record.
TEST(HeroKitCatalog, AuditRecordRoundTripsThroughJSON)
{
    const TeskHeroKitAuditV1040 audit{
        "Hero_GrandPiano_V1040.twmesh", 12, 2900, 1800, 0.0f, 1.05f, 160000, true};
    const platform::json::Value value = audit.toJSON();
    EXPECT_EQ(
        platform::json::encodeCompact(value),
        R"({"filename":"Hero_GrandPiano_V1040.twmesh","meshletCount":12,"vertexCount":2900,)"
        R"("triangleCount":1800,"minY":0,"maxY":1.05,"fileSizeBytes":160000,"groundedOK":true})");
    EXPECT_EQ(TeskHeroKitAuditV1040::fromJSON(value), audit);
}
