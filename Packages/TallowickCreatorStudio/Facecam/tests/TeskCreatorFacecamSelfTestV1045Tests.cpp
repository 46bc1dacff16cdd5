/*
 * Tests the facecam self-test runner end to end. The runner draws the standard drawing, or one the
 * test changes, measures it and writes a 1280×720 proof PNG. It returns a receipt. The tests check
 * the receipt fields, that a second run over the same file gives an equal receipt, and sample
 * proof pixels. They also check that three broken drawings clear `dragAndScaleClampedOK`, that
 * unwritable targets throw, and that the receipt's JSON round-trips and rejects any missing or
 * mistyped key.
 */
#include "TallowickCreatorStudio/Facecam/TeskCreatorFacecamSelfTestV1045.h"
#include "platform/json/Json.h"

#include "TallowickCreatorStudio/Facecam/CreatorCamError.h"
#include "TemporaryFolder.h"
#include "platform/image/PNGCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {

// Converts a y measured upward from the bottom into the image's top-first row order, then into a
// byte offset of 4 bytes per RGBA pixel. For example, in a 720-tall image yUp 5 gives row 714.
// Both coordinates are truncated toward zero.
const std::uint8_t* pixelAt(const platform::image::RGBA8Image& image, double x, double yUp)
{
    const auto row = image.height - 1 - static_cast<std::uint32_t>(yUp);
    return &image.pixels[(row * image.width + static_cast<std::uint32_t>(x)) * 4];
}

// Channels are given as fractions and scaled to 0–255, with 2 steps of tolerance for rounding.
// Alpha must be exactly 255.
void expectColour(const std::uint8_t* pixel, double red, double green, double blue)
{
    EXPECT_NEAR(pixel[0], red * 255, 2);
    EXPECT_NEAR(pixel[1], green * 255, 2);
    EXPECT_NEAR(pixel[2], blue * 255, 2);
    EXPECT_EQ(pixel[3], 255);
}

} // namespace

TEST(TeskCreatorFacecamSelfTestV1045, PassesOnItsOwnDrawingAndWritesTheProof)
{
    TemporaryFolder folder;
    // None of the three parent folders exist, so the run passes only if the runner creates them;
    // the receipt must echo the path unchanged.
    const auto target = folder.path() / "not" / "yet" / "there" / "proof.png";
    const auto receipt = TeskCreatorFacecamSelfTestV1045::runSelfTestAndRenderProof(target);

    EXPECT_EQ(receipt.proofPNGPath, target.string());
    EXPECT_TRUE(receipt.replayKitAvailable);
    EXPECT_TRUE(receipt.dragAndScaleClampedOK);
    EXPECT_TRUE(receipt.micLevelMeterWorking);
    // The four shapes cover 28 098 of the 65 536 pixels (0.4287); the rest is room, and the
    // antialiased edges between count in neither share.
    EXPECT_NEAR(receipt.bgOcclusionTransparentRatio, 0.568, 0.01);
    EXPECT_NEAR(receipt.subjectOpaqueRatio, 0.425, 0.01);
    EXPECT_LE(receipt.bgOcclusionTransparentRatio + receipt.subjectOpaqueRatio, 1.0);
    // Comparing whole receipts needs their equality operator; the second run also overwrites the
    // first proof file.
    EXPECT_EQ(TeskCreatorFacecamSelfTestV1045::runSelfTestAndRenderProof(target), receipt)
        << "the same drawing measures the same on every run, over an existing file too";

    const auto proof = platform::image::readPNG(target);
    ASSERT_TRUE(proof);
    ASSERT_EQ(proof->width, 1280u);
    ASSERT_EQ(proof->height, 720u);
    expectColour(pixelAt(*proof, 5, 5), 0.05, 0.09, 0.16);
    expectColour(pixelAt(*proof, 640, 300), 0.1, 0.12, 0.16);
    // The expected colour is a 95 % / 5 % blend of (0.96, 0.72, 0.14) with the background sampled
    // at (5, 5). Red, for example, is 0.96·0.95 + 0.05·0.05 = 0.9145.
    expectColour(pixelAt(*proof, 425, 225), 0.96 * 0.95 + 0.05 * 0.05, 0.72 * 0.95 + 0.09 * 0.05,
                 0.14 * 0.95 + 0.16 * 0.05);
    expectColour(pixelAt(*proof, 820, 672), 1, 0.22, 0.22);
    // The card: the head's colour at its centre, the screen behind it in a room corner.
    expectColour(pixelAt(*proof, 970 + 128, 44 + 164), 0.88, 0.7, 0.58);
    expectColour(pixelAt(*proof, 970 + 4, 44 + 250), 0.05, 0.09, 0.16);
}

TEST(TeskCreatorFacecamSelfTestV1045, FailsOnADrawingBrokenOnPurpose)
{
    // A label for the trace plus a plain function pointer; the captureless lambdas below convert
    // to it.
    struct Breakage {
        const char* what;
        void (*breakDrawing)(FacecamSelfTestDrawing&);
    };
    const Breakage breakages[] = {
        {"the mask leaves the head out",
         [](FacecamSelfTestDrawing& drawing) {
             // Drops the mask's second shape (index 1), keeping the others.
             drawing.mask.erase(drawing.mask.begin() + 1);
         }},
        {"the mask keeps the whole room",
         [](FacecamSelfTestDrawing& drawing) {
             // An opaque 256×256 rectangle at the origin spans all 65 536 measured pixels.
             drawing.mask.push_back(
                 {FacecamSelfTestShape::Kind::rectangle, {0, 0, 256, 256}, {1, 1, 1, 1}});
         }},
        {"the mask is shifted off the person",
         [](FacecamSelfTestDrawing& drawing) {
             for (FacecamSelfTestShape& shape : drawing.mask) {
                 // Moves every mask shape 40 units along x, leaving sizes alone.
                 shape.bounds.x += 40;
             }
         }},
    };
    TemporaryFolder folder;
    for (const Breakage& breakage : breakages) {
        SCOPED_TRACE(breakage.what);
        // Each breakage starts from a fresh standard drawing, so breakages never stack; the one
        // proof path is overwritten each time.
        FacecamSelfTestDrawing drawing = FacecamSelfTestDrawing::standard();
        breakage.breakDrawing(drawing);
        const auto receipt = TeskCreatorFacecamSelfTestV1045::runSelfTestAndRenderProof(
            folder.path() / "proof.png", drawing);
        EXPECT_FALSE(receipt.dragAndScaleClampedOK);
    }
}

TEST(TeskCreatorFacecamSelfTestV1045, ReportsAnUnwritableTargetAsCode3)
{
    TemporaryFolder folder;
    // The path exists as a directory, so the PNG cannot be opened there even though no parent is
    // missing.
    const auto directory = folder.path() / "a-folder.png";
    std::filesystem::create_directory(directory);
    try {
        TeskCreatorFacecamSelfTestV1045::runSelfTestAndRenderProof(directory);
        FAIL() << "a folder cannot take the PNG";
    } catch (const CreatorCamError& error) {
        EXPECT_EQ(error.code(), 3);
        EXPECT_EQ(CreatorCamError::domain, "CreatorCam");
    }
    const auto blocked = folder.path() / "file";
    // Here the parent of the target is a regular file, so making the parent folders fails first
    // and surfaces as the file-system exception, not code 3.
    std::ofstream(blocked) << "x";
    EXPECT_THROW(TeskCreatorFacecamSelfTestV1045::runSelfTestAndRenderProof(blocked / "proof.png"),
                 std::filesystem::filesystem_error)
        << "a parent that cannot be made is the file system's error";
}

TEST(TeskCreatorFacecamSelfTestV1045, TheReceiptNeedsEveryKeyWithItsType)
{
    // Aggregate order matches the JSON key order below: path, the two ratios, then the three
    // flags.
    const TeskCreatorFacecamSelfTestReceiptV1045 receipt{
        "/tmp/proof.png", 0.5, 0.25, true, false, true};
    const platform::json::Value json = receipt.toJSON();
    // The compact encoding keeps declaration order and escapes each '/' as "\/".
    EXPECT_EQ(platform::json::encodeCompact(json),
              "{\"proofPNGPath\":\"\\/tmp\\/proof.png\",\"bgOcclusionTransparentRatio\":0.5,"
              "\"subjectOpaqueRatio\":0.25,\"replayKitAvailable\":true,"
              "\"dragAndScaleClampedOK\":false,\"micLevelMeterWorking\":true}");
    EXPECT_EQ(TeskCreatorFacecamSelfTestReceiptV1045::fromJSON(json), receipt);
    // For every key, both dropping it and giving it the wrong type must make decoding throw.
    for (const auto& [key, wrongValue] : json.items()) {
        SCOPED_TRACE(key);
        platform::json::Value missing = json;
        missing.erase(key);
        EXPECT_THROW(TeskCreatorFacecamSelfTestReceiptV1045::fromJSON(missing),
                     platform::json::DecodingError);
        platform::json::Value wrong = json;
        // String values become the number 1; numbers and booleans become the string "x".
        wrong[key] = wrongValue.is_string() ? platform::json::Value(1) : platform::json::Value("x");
        EXPECT_THROW(TeskCreatorFacecamSelfTestReceiptV1045::fromJSON(wrong),
                     platform::json::DecodingError);
    }
}
