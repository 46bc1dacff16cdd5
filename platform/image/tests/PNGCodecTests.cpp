/*
 * Tests the PNG codec through round trips of encodePNG and decodePNG. It also decodes greyscale,
 * grey-alpha and RGB files made by libpng's simplified writer, and reads headers. Further tests
 * cover compression levels, the refusal of damaged, truncated or oversized input, and writing
 * files in place of existing ones. withAnnouncedSize changes the width and height in IHDR and
 * recomputes its CRC with zlib, so the header stays acceptable to libpng and only the size limits
 * are tested. The file tests work in a TemporaryFolder owned by the fixture.
 */
#include "platform/image/PNGCodec.h"

#include "TemporaryFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

using namespace platform::image;

namespace {

// Neighbouring bytes get different values, alpha included, so a round trip must keep every byte
// rather than just opaque colours.
RGBA8Image sampleImage(std::uint32_t width, std::uint32_t height)
{
    RGBA8Image image{width, height, {}};
    image.pixels.resize(std::size_t{width} * height * 4);
    for (std::size_t index = 0; index < image.pixels.size(); ++index) {
        image.pixels[index] = static_cast<std::uint8_t>((index * 37 + 11) & 0xffu);
    }
    return image;
}

// A PNG written by libpng itself in another format than RGBA.
std::vector<std::uint8_t> encodeWithFormat(std::uint32_t width, std::uint32_t height,
                                           std::uint32_t format,
                                           const std::vector<std::uint8_t>& samples)
{
    // Value-initialised so that opaque and the flags start at zero, as libpng's simplified writer
    // expects.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = format;
    png_alloc_size_t size = 0;
    // The first call only measures; stride 0 means rows packed by format, and the second call
    // writes into a buffer of that size.
    EXPECT_NE(png_image_write_get_memory_size(image, size, 0, samples.data(), 0, nullptr), 0);
    std::vector<std::uint8_t> bytes(size);
    EXPECT_NE(png_image_write_to_memory(&image, bytes.data(), &size, 0, samples.data(), 0, nullptr),
              0);
    // The write sets size to the bytes it actually used.
    bytes.resize(size);
    return bytes;
}

void writeBigEndian(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
{
    for (int shift = 0; shift < 4; ++shift) {
        // The most significant byte comes first, as PNG stores its integers.
        bytes[at + shift] = static_cast<std::uint8_t>(value >> (24 - 8 * shift));
    }
}

// Rewrites the size in the header chunk, with a correct checksum, of a PNG.
std::vector<std::uint8_t> withAnnouncedSize(std::vector<std::uint8_t> png, std::uint32_t width,
                                            std::uint32_t height)
{
    // Signature (8), chunk length (4), "IHDR" (4), then width and height.
    writeBigEndian(png, 16, width);
    writeBigEndian(png, 20, height);
    // The CRC covers the type and data of IHDR: 4 bytes of "IHDR" at offset 12 plus 13 data bytes
    // make 17, and the CRC itself follows at 12 + 17 = 29.
    const auto checksum = static_cast<std::uint32_t>(crc32(0, png.data() + 12, 17));
    writeBigEndian(png, 29, checksum);
    return png;
}

class PNGFileTest : public ::testing::Test {
protected:
    TemporaryFolder m_temporary;
    // Declared after m_temporary, so it is initialised once the folder exists.
    const std::filesystem::path m_folder = m_temporary.path();
};

} // namespace

TEST(PNGCodecTest, EncodedImagesDecodeUnchanged)
{
    for (const auto& [width, height] : {std::pair{1u, 1u}, {5u, 3u}, {64u, 17u}}) {
        const RGBA8Image image = sampleImage(width, height);
        // Decoding must give back every byte as written, alpha included.
        const auto decoded = decodePNG(encodePNG(image));
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, image);
    }
}

TEST(PNGCodecTest, OtherColourTypesBecomeRGBA)
{
    const std::vector<std::uint8_t> grey = {0, 90, 255, 17};
    // Each grey value is copied to red, green and blue, with opaque alpha.
    const auto fromGrey = decodePNG(encodeWithFormat(2, 2, PNG_FORMAT_GRAY, grey));
    ASSERT_TRUE(fromGrey.has_value());
    EXPECT_EQ(fromGrey->pixels, (std::vector<std::uint8_t>{0, 0, 0, 255, 90, 90, 90, 255, 255, 255,
                                                           255, 255, 17, 17, 17, 255}));

    const std::vector<std::uint8_t> greyAlpha = {200, 0, 40, 128};
    // Colour is not premultiplied on decoding: grey 200 at alpha 0 still reads as 200.
    const auto fromGreyAlpha = decodePNG(encodeWithFormat(2, 1, PNG_FORMAT_GA, greyAlpha));
    ASSERT_TRUE(fromGreyAlpha.has_value());
    EXPECT_EQ(fromGreyAlpha->pixels,
              (std::vector<std::uint8_t>{200, 200, 200, 0, 40, 40, 40, 128}));

    const std::vector<std::uint8_t> rgb = {10, 20, 30, 250, 240, 230};
    // RGB pixels gain an opaque alpha.
    const auto fromRGB = decodePNG(encodeWithFormat(1, 2, PNG_FORMAT_RGB, rgb));
    ASSERT_TRUE(fromRGB.has_value());
    EXPECT_EQ(fromRGB->pixels, (std::vector<std::uint8_t>{10, 20, 30, 255, 250, 240, 230, 255}));
}

namespace {

// Rows of a few repeated colours, which deflate shrinks a lot and storing does not.
RGBA8Image stripedImage(std::uint32_t width, std::uint32_t height)
{
    RGBA8Image image{width, height, {}};
    for (std::uint32_t row = 0; row < height; ++row) {
        for (std::uint32_t column = 0; column < width; ++column) {
            // The shade moves through 0, 100 and 200 every 8 columns and every 4 rows, so rows are
            // long repeated runs.
            const auto shade = static_cast<std::uint8_t>((column / 8 + row / 4) % 3 * 100);
            image.pixels.insert(image.pixels.end(), {shade, 40, 200, 255});
        }
    }
    return image;
}

} // namespace

TEST(PNGCodecTest, WritesEightBitRGBOrRGBAAsAsked)
{
    const RGBA8Image image = sampleImage(7, 5);
    struct Case {
        PNGChannels channels;
        PNGColorType colorType;
        bool declaresAlpha;
    };
    for (const Case& expected : {Case{PNGChannels::rgba, PNGColorType::rgba, true},
                                 Case{PNGChannels::rgb, PNGColorType::rgb, false}}) {
        // Designated initialisers leave the other encoding members at their defaults.
        const std::vector<std::uint8_t> png = encodePNG(image, {.channels = expected.channels});
        const std::optional<PNGHeader> header = readPNGHeader(png);
        ASSERT_TRUE(header.has_value());
        EXPECT_EQ(header->width, 7u);
        EXPECT_EQ(header->height, 5u);
        EXPECT_EQ(header->bitDepth, 8);
        EXPECT_EQ(header->colorType, expected.colorType);
        EXPECT_EQ(header->declaresAlpha(), expected.declaresAlpha);

        // RGB keeps every colour byte and drops the alpha, which reads back as opaque.
        RGBA8Image kept = image;
        if (expected.channels == PNGChannels::rgb) {
            for (std::size_t alpha = 3; alpha < kept.pixels.size(); alpha += 4) {
                kept.pixels[alpha] = 255;
            }
        }
        EXPECT_EQ(decodePNG(png), kept);
    }
}

TEST(PNGCodecTest, TheCompressionLevelIsTheCallersAndOutOfRangeLevelsAreRefused)
{
    const RGBA8Image image = stripedImage(256, 64);
    // Level 0 stores the data, so the file exceeds the 256 × 64 × 4 = 65,536 pixel bytes by the
    // filter bytes and framing.
    const std::size_t stored = encodePNG(image, {.compressionLevel = 0}).size();
    const std::size_t balanced = encodePNG(image, {.compressionLevel = 6}).size();
    EXPECT_GT(stored, std::size_t{256} * 64 * 4);
    // The balanced level must be more than ten times smaller than the stored one on these stripes.
    EXPECT_LT(balanced * 10, stored);
    for (const int level : {0, 1, 6, 9}) {
        EXPECT_EQ(decodePNG(encodePNG(image, {.compressionLevel = level})), image) << level;
    }
    // Levels outside fastestPNGCompression to smallestPNGCompression throw, including -1, which
    // zlib itself accepts as its default level.
    for (const int level : {-1, 10}) {
        EXPECT_THROW(encodePNG(image, {.compressionLevel = level}), std::invalid_argument);
    }
}

TEST(PNGCodecTest, HeadersOfOtherWritersAndDamagedBytes)
{
    const std::vector<std::uint8_t> grey = {0, 90, 255, 17};
    const auto fromGrey = readPNGHeader(encodeWithFormat(2, 2, PNG_FORMAT_GRAY, grey));
    ASSERT_TRUE(fromGrey.has_value());
    EXPECT_EQ(fromGrey->colorType, PNGColorType::grey);
    EXPECT_FALSE(fromGrey->declaresAlpha());
    // Grey-alpha declares alpha through its colour type alone, with no tRNS chunk.
    const auto fromGreyAlpha = readPNGHeader(encodeWithFormat(2, 1, PNG_FORMAT_GA, grey));
    ASSERT_TRUE(fromGreyAlpha.has_value());
    EXPECT_TRUE(fromGreyAlpha->declaresAlpha());

    const std::vector<std::uint8_t> valid = encodePNG(sampleImage(4, 4));
    EXPECT_FALSE(readPNGHeader({}).has_value());
    // Twenty bytes end inside IHDR, which needs 8 + 8 + 13 + 4 = 33 bytes, so the header cannot be
    // read.
    EXPECT_FALSE(readPNGHeader(std::span(valid).first(20)).has_value());
    std::vector<std::uint8_t> badChecksum = valid;
    // Byte 29 is the first byte of IHDR's CRC, which libpng checks.
    badChecksum[29] ^= 0xffu;
    EXPECT_FALSE(readPNGHeader(badChecksum).has_value());
}

TEST(PNGCodecTest, RefusesDamagedAndOversizedFiles)
{
    const std::vector<std::uint8_t> valid = encodePNG(sampleImage(32, 32));
    EXPECT_FALSE(decodePNG({}).has_value());
    // Half a file is refused either by the whole-chunk check in decodePNG or by libpng itself.
    EXPECT_FALSE(decodePNG(std::span(valid).first(valid.size() / 2)).has_value());
    EXPECT_FALSE(decodePNG(std::span(valid).first(20)).has_value());
    std::vector<std::uint8_t> badSignature = valid;
    // Changes the second byte of the signature.
    badSignature[1] = 'Q';
    EXPECT_FALSE(decodePNG(badSignature).has_value());
    std::vector<std::uint8_t> badChecksum = valid;
    badChecksum[29] ^= 0xffu;
    EXPECT_FALSE(decodePNG(badChecksum).has_value());
    std::vector<std::uint8_t> damagedData = valid;
    // Flips thirty bytes past the header, and decoding must notice the damage.
    for (std::size_t index = 60; index < 90; ++index) {
        damagedData[index] ^= 0x5au;
    }
    EXPECT_FALSE(decodePNG(damagedData).has_value());

    // The announced size alone decides, before anything is allocated.
    EXPECT_FALSE(decodePNG(withAnnouncedSize(valid, maximumPNGDimension + 1, 1)).has_value());
    EXPECT_FALSE(decodePNG(withAnnouncedSize(valid, maximumPNGDimension, 8192)).has_value());
    // A consistent header with a size the data does not hold fails in decoding.
    EXPECT_FALSE(decodePNG(withAnnouncedSize(valid, 4096, 4096)).has_value());
}

TEST(PNGCodecTest, RefusesToEncodeAnInconsistentImage)
{
    RGBA8Image tooShort = sampleImage(4, 4);
    // One byte short makes isValid fail, so encodePNG throws before libpng is involved.
    tooShort.pixels.pop_back();
    EXPECT_THROW(encodePNG(tooShort), std::invalid_argument);
    // A default image has zero size and no pixels.
    EXPECT_THROW(encodePNG(RGBA8Image{}), std::invalid_argument);
}

TEST_F(PNGFileTest, WrittenFilesReadBack)
{
    const RGBA8Image image = sampleImage(9, 4);
    const auto file = m_folder / "written.png";
    writePNG(file, image);
    const auto read = readPNG(file);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, image);

    // Written over an existing file, without leaving a temporary behind.
    writePNG(file, sampleImage(2, 2));
    // The second write replaces the first.
    EXPECT_EQ(readPNG(file)->width, 2u);
    // Only the final file may remain, so the replacement leaves no temporary file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_folder),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(PNGFileTest, MissingFilesAndFoldersFail)
{
    EXPECT_FALSE(readPNG(m_folder / "absent.png").has_value());
    EXPECT_FALSE(readPNGHeaderOfFile(m_folder / "absent.png").has_value());
    // A folder has no file size to read, so readPNG returns nullopt rather than throwing.
    EXPECT_FALSE(readPNG(m_folder).has_value());
    // Unlike reading, writing reports a missing folder by throwing.
    EXPECT_THROW(writePNG(m_folder / "no-such-folder" / "image.png", sampleImage(1, 1)),
                 std::filesystem::filesystem_error);
}
