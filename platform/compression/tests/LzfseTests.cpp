/*
 * Tests the LZFSE codec in two ways. Reference vectors are loaded from a folder, where each stream
 * is a .lzfse file paired with a .bin content file of the same stem, and are decoded, re-encoded
 * and checked against the reference. Hand-built streams exercise each block kind, the LZVN opcodes
 * and corrupted headers. The helpers build blocks byte by byte in little-endian order, walk a
 * stream's block magics, and make text and random bytes from seeded mt19937 generators, so every
 * run sees the same inputs. The decoder is checked either through decode(), which must give an
 * exact prefix for a capacity, or through expectDecodesLeavingTheRoom(), which must leave the
 * spare room untouched.
 */
#include "platform/compression/Lzfse.h"

#include "LzfseBlockHeader.h"
#include "LzfseFormat.h"
#include "LzvnEncoder.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace compression = platform::compression;
namespace format = platform::compression::format;

using Bytes = std::vector<std::uint8_t>;

namespace {

// The path comes from a compile definition. When it names no directory, testVectors() comes back
// empty and the fixture's SetUp fails each vector test.
const std::filesystem::path vectorFolder = std::filesystem::path(VOLLARY_LZFSE_VECTORS_DIR);

// content is the decoded form of stream; each field is read from its own file.
struct TestVector {
    std::string name;
    Bytes content;
    Bytes stream; // written by an independent encoder
};

Bytes readBytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

const std::vector<TestVector>& testVectors()
{
    // Function-local static: the language makes its initialisation run once, even across threads,
    // so every test shares one loaded list.
    static const std::vector<TestVector> vectors = [] {
        std::vector<TestVector> loaded;
        if (!std::filesystem::is_directory(vectorFolder)) {
            return loaded;
        }
        // Only .lzfse entries start a vector; a .bin without a matching stream is ignored.
        for (const auto& entry : std::filesystem::directory_iterator(vectorFolder)) {
            if (entry.path().extension() == ".lzfse") {
                std::filesystem::path content = entry.path();
                content.replace_extension(".bin");
                loaded.push_back(
                    {entry.path().stem().string(), readBytes(content), readBytes(entry.path())});
            }
        }
        // Directory iteration order is unspecified; sorting by name keeps the test order and the
        // traces stable from run to run.
        std::sort(loaded.begin(), loaded.end(),
                  [](const auto& a, const auto& b) { return a.name < b.name; });
        return loaded;
    }();
    return vectors;
}

class LzfseVectors : public ::testing::Test {
protected:
    // An ASSERT in SetUp stops the test before its body, so the loops below never run over an
    // empty list as if they had passed.
    void SetUp() override
    {
        ASSERT_FALSE(testVectors().empty()) << "no LZFSE test vectors in " << vectorFolder;
    }
};

// What the buffer decoder writes into a destination of the given capacity.
Bytes decode(const Bytes& stream, std::size_t capacity)
{
    // The zero-filled destination is cut to the count that lzfseDecodeBuffer returns, so a failed
    // decode shows up as an empty result, which is how the tests below detect failure.
    Bytes destination(capacity);
    destination.resize(compression::lzfseDecodeBuffer(destination, stream));
    return destination;
}

// Decodes into a destination with room to spare and checks that the room stays as it was.
void expectDecodesLeavingTheRoom(const Bytes& stream, const Bytes& content)
{
    // A fill byte that a slack write is unlikely to reproduce everywhere; the check compares the
    // room against this same value.
    constexpr std::uint8_t untouched = 0xa5;
    // 100 spare bytes are more than the 32-byte wideCopySlack, so any wide copy that ran past the
    // content would land inside the checked room.
    Bytes destination(content.size() + 100, untouched);
    // Decoding must stop at the stream's end rather than at the capacity, so the returned count is
    // the content size and not the size of the destination.
    ASSERT_EQ(compression::lzfseDecodeBuffer(destination, stream), content.size());
    EXPECT_TRUE(std::equal(content.begin(), content.end(), destination.begin()));
    EXPECT_TRUE(std::all_of(destination.begin() + std::ptrdiff_t(content.size()), destination.end(),
                            [](std::uint8_t byte) { return byte == untouched; }));
}

std::uint32_t magicAt(const Bytes& stream, std::size_t offset)
{
    return format::loadLittle32(stream.data() + offset);
}

// The block magics of a stream, "bvx$" included.
std::vector<std::uint32_t> blockMagics(const Bytes& stream)
{
    // Each iteration records the magic, then skips the block by its own header's sizes; the
    // end-of-stream magic and any unknown magic are recorded too, then end the walk.
    std::vector<std::uint32_t> magics;
    std::size_t offset = 0;
    // A tail shorter than four bytes cannot hold a magic and ends the walk.
    while (offset + 4 <= stream.size()) {
        const std::uint32_t magic = magicAt(stream, offset);
        magics.push_back(magic);
        if (magic == format::uncompressedMagic) {
            // A raw block is the magic, a four-byte size, then that many bytes, as
            // uncompressedBlock builds it.
            offset += 8 + magicAt(stream, offset + 4);
        } else if (magic == format::compressedLzvnMagic) {
            // An LZVN block has a 12-byte header (magic, raw count, payload size), and the payload
            // size sits at offset 8, as in lzvnBlock.
            offset += 12 + magicAt(stream, offset + 8);
        } else if (magic == format::compressedV2Magic) {
            const auto parsed = compression::readV2BlockHeader(std::span(stream).subspan(offset));
            // A v2 header has a variable size, so it is parsed; its two payloads follow it.
            offset +=
                parsed->size + parsed->header.literalPayloadSize + parsed->header.lmdPayloadSize;
        } else {
            break;
        }
    }
    return magics;
}

// Words drawn from a fixed list by the seeded generator give text with many repeats. The result is
// cut to exactly size bytes and may end in the middle of a word.
Bytes textOfSize(std::size_t size, std::uint32_t seed)
{
    static const std::vector<std::string> words = {
        "board ",   "dice ", "tray ", "checker ", "point ", "bar ",    "cube ",
        "rosette ", "pit ",  "seed ", "store ",   "turn ",  "double ", "gammon "};
    std::mt19937 random(seed);
    Bytes text;
    while (text.size() < size) {
        const std::string& word = words[random() % words.size()];
        text.insert(text.end(), word.begin(), word.end());
    }
    text.resize(size);
    return text;
}

// Random bytes of a small alphabet: few matches, yet worth entropy coding.
Bytes randomBytes(std::size_t size, std::uint32_t alphabetSize, std::uint32_t seed)
{
    // With alphabetSize 256 the bytes are effectively incompressible; smaller alphabets leave them
    // entropy-codable.
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (auto& byte : bytes) {
        byte = std::uint8_t(random() % alphabetSize);
    }
    return bytes;
}

// Drops the last four bytes, the end-of-stream magic that endOfStream() writes, so that encoded
// streams can be chained before one final end. The stream must hold at least four bytes.
Bytes withoutEndOfStream(Bytes stream)
{
    stream.erase(stream.end() - 4, stream.end());
    return stream;
}

void append(Bytes& to, const Bytes& bytes)
{
    to.insert(to.end(), bytes.begin(), bytes.end());
}

// Writes the low size bytes of value, least significant first; any higher bits are dropped. For
// example, (0x01020304, 2) appends 04 03.
void appendLittle(Bytes& to, std::uint64_t value, std::size_t size)
{
    for (std::size_t index = 0; index < size; ++index) {
        to.push_back(std::uint8_t(value >> (8 * index)));
    }
}

// Rewrites a stream's first block, a "bvx2", as the equivalent "bvx1" block, whose
// uncompressed-table header is laid out as a naturally aligned record of 772 bytes.
Bytes firstBlockAsV1(const Bytes& stream)
{
    // The fields are written in the v1 order, while the payloads come from the v2 stream. The
    // block's size field is the sum of the two payload sizes, as in the v2 header.
    const auto parsed = compression::readV2BlockHeader(stream);
    const compression::LzfseBlockHeader& header = parsed->header;
    Bytes block;
    appendLittle(block, format::compressedV1Magic, 4);
    appendLittle(block, header.rawByteCount, 4);
    appendLittle(block, header.literalPayloadSize + header.lmdPayloadSize, 4);
    appendLittle(block, header.literalCount, 4);
    appendLittle(block, header.matchCount, 4);
    appendLittle(block, header.literalPayloadSize, 4);
    appendLittle(block, header.lmdPayloadSize, 4);
    appendLittle(block, std::uint32_t(header.literalBits), 4);
    // Each literal state takes two bytes here.
    for (const auto state : header.literalStates) {
        appendLittle(block, state, 2);
    }
    appendLittle(block, std::uint32_t(header.lmdBits), 4);
    appendLittle(block, header.lState, 2);
    appendLittle(block, header.mState, 2);
    appendLittle(block, header.dState, 2);
    // The four frequency tables follow in the order L, M, D, literals, each entry as two bytes.
    for (const auto& table : {std::span<const std::uint16_t>(header.lFrequencies),
                              std::span<const std::uint16_t>(header.mFrequencies),
                              std::span<const std::uint16_t>(header.dFrequencies),
                              std::span<const std::uint16_t>(header.literalFrequencies)}) {
        for (const auto frequency : table) {
            appendLittle(block, frequency, 2);
        }
    }
    // Two zero bytes close the record after the last table.
    appendLittle(block, 0, 2);
    // The payloads are copied unchanged from after the parsed v2 header; only the header's layout
    // differs between the two block kinds.
    const auto payloads =
        std::span(stream).subspan(parsed->size, header.literalPayloadSize + header.lmdPayloadSize);
    block.insert(block.end(), payloads.begin(), payloads.end());
    return block;
}

// The header matches what blockMagics skips: magic, raw byte count, then payload size at offset 8.
Bytes lzvnBlock(std::uint32_t rawByteCount, const Bytes& payload)
{
    Bytes block;
    appendLittle(block, format::compressedLzvnMagic, 4);
    appendLittle(block, rawByteCount, 4);
    appendLittle(block, payload.size(), 4);
    append(block, payload);
    return block;
}

// The size field counts only the text bytes, not the 8-byte header.
Bytes uncompressedBlock(const std::string& text)
{
    Bytes block;
    appendLittle(block, format::uncompressedMagic, 4);
    appendLittle(block, text.size(), 4);
    block.insert(block.end(), text.begin(), text.end());
    return block;
}

Bytes endOfStream()
{
    Bytes bytes;
    appendLittle(bytes, format::endOfStreamMagic, 4);
    return bytes;
}

// The LZVN end-of-stream opcode with the seven bytes that follow it; the invalid-block cases show
// that a cut-short form and a missing one both fail.
const Bytes lzvnEnd = {0x06, 0, 0, 0, 0, 0, 0, 0};

// Opcodes that do nothing, after which the opcodes before have payload to spare for wide
// copies of their literals.
const Bytes lzvnPadding(48, 0x0e);

// Chains byte vectors in the given order.
Bytes concatenated(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts) {
        append(all, part);
    }
    return all;
}

Bytes bytesOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

} // namespace

TEST_F(LzfseVectors, ReferenceStreamsDecodeToTheirContent)
{
    // Each reference stream is checked three ways: with an exact capacity, with spare room, and
    // through lzfseDecode given the content size.
    for (const TestVector& vector : testVectors()) {
        SCOPED_TRACE(vector.name);
        EXPECT_EQ(decode(vector.stream, vector.content.size()), vector.content);
        // With room to spare the stream's end-of-stream block ends the output; no wide copy
        // writes past it.
        expectDecodesLeavingTheRoom(vector.stream, vector.content);
        EXPECT_EQ(compression::lzfseDecode(vector.stream, vector.content.size()), vector.content);
    }
}

TEST_F(LzfseVectors, OwnStreamsRoundTripAndCompressLikeTheReference)
{
    // Tiny inputs are stored, small ones take LZVN and larger compressible ones LZFSE.
    const std::map<std::string, std::uint32_t> expectedFirstBlock = {
        {"one", format::uncompressedMagic},         {"seven", format::uncompressedMagic},
        {"text-3000", format::compressedLzvnMagic}, {"text-100k", format::compressedV2Magic},
        {"text-3m", format::compressedV2Magic},     {"zeros-1m", format::compressedV2Magic},
        {"mesh-like", format::compressedV2Magic}};
    for (const TestVector& vector : testVectors()) {
        SCOPED_TRACE(vector.name);
        // A stream from this encoder must decode cleanly and state its own decoded size.
        const Bytes stream = compression::lzfseEncode(vector.content);
        expectDecodesLeavingTheRoom(stream, vector.content);
        EXPECT_EQ(compression::lzfseStatedDecodedSize(stream), vector.content.size());

        // Vectors that are not in the map skip the block-kind check but still go through the size
        // checks.
        const auto kind = expectedFirstBlock.find(vector.name);
        if (kind != expectedFirstBlock.end()) {
            EXPECT_EQ(blockMagics(stream)[0], kind->second);
        }
        // Every stream, stored, LZVN or LZFSE, comes out no more than 1 % larger.
        EXPECT_LE(double(stream.size()), 1.01 * double(vector.stream.size()));
        // Only contents above 4096 bytes also get a lower bound, so the encoder stays near the
        // reference in both directions. Small inputs are left free to come out much smaller.
        if (vector.content.size() > 4096) {
            EXPECT_GE(double(stream.size()), 0.95 * double(vector.stream.size()));
        }

        // The buffer encoder writes the same stream, or nothing when it does not fit.
        Bytes destination(stream.size());
        EXPECT_EQ(compression::lzfseEncodeBuffer(destination, vector.content), stream.size());
        EXPECT_EQ(destination, stream);
        // One byte short of the stream the encoder writes, the buffer encoder must report 0 rather
        // than a cut stream.
        destination.pop_back();
        EXPECT_EQ(compression::lzfseEncodeBuffer(destination, vector.content), 0u);
    }
}

TEST_F(LzfseVectors, SmallerDestinationIsFilledExactly)
{
    for (const TestVector& vector : testVectors()) {
        SCOPED_TRACE(vector.name);
        // The capacities are one byte, half of the content, and all but the last byte. Each must
        // yield exactly that prefix of the content.
        for (const std::size_t capacity :
             {std::size_t(1), vector.content.size() / 2, vector.content.size() - 1}) {
            // Halving a one-byte content gives capacity 0, which is skipped.
            if (capacity == 0) {
                continue;
            }
            const Bytes prefix(vector.content.begin(), vector.content.begin() + capacity);
            EXPECT_EQ(decode(vector.stream, capacity), prefix);
            // The same prefixes must come from this encoder's own stream.
            EXPECT_EQ(decode(compression::lzfseEncode(vector.content), capacity), prefix);
        }
    }
}

// Near the end of a block or of the destination the decoders leave wide copies for exact ones:
// every capacity there is filled exactly.
TEST_F(LzfseVectors, DestinationsEndingNearABlockEndAreFilledExactly)
{
    for (const TestVector& vector : testVectors()) {
        SCOPED_TRACE(vector.name);
        // Only mid-sized contents are tried, since each capacity decodes the whole prefix again.
        if (vector.content.size() < 1000 || vector.content.size() > 300000) {
            continue;
        }
        // For a v2 first block, its raw byte count marks where the first block ends. Any other
        // first block is treated as covering the whole content.
        const std::size_t firstBlockEnd =
            magicAt(vector.stream, 0) == format::compressedV2Magic
                ? compression::readV2BlockHeader(vector.stream)->header.rawByteCount
                : vector.content.size();
        std::vector<std::size_t> capacities;
        for (const std::size_t end : {firstBlockEnd, vector.content.size()}) {
            // 81 capacities end at or up to 80 bytes before each end, for example 5000 down to
            // 4920, which spans the 32-byte slack on both sides. back < end keeps every capacity
            // at least 1.
            for (std::size_t back = 0; back <= 80 && back < end; ++back) {
                capacities.push_back(end - back);
            }
        }
        for (const std::size_t capacity : capacities) {
            const Bytes prefix(vector.content.begin(), vector.content.begin() + capacity);
            // ASSERT stops at the first failing capacity, whose value is printed.
            ASSERT_EQ(decode(vector.stream, capacity), prefix) << capacity;
        }
    }
}

TEST_F(LzfseVectors, StatedSizesAreTheDecodedSizes)
{
    for (const TestVector& vector : testVectors()) {
        SCOPED_TRACE(vector.name);
        EXPECT_EQ(compression::lzfseStatedDecodedSize(vector.stream), vector.content.size());
        // A stream cut anywhere states nothing: a block or the end of stream is missing.
        for (const std::size_t cut :
             {std::size_t(0), std::size_t(3), vector.stream.size() / 2, vector.stream.size() - 1}) {
            const Bytes truncated(vector.stream.begin(), vector.stream.begin() + cut);
            EXPECT_EQ(compression::lzfseStatedDecodedSize(truncated), std::nullopt) << cut;
        }
    }
}

TEST_F(LzfseVectors, TruncatedStreamsFail)
{
    for (const TestVector& vector : testVectors()) {
        SCOPED_TRACE(vector.name);
        // About 97 evenly spaced lengths per stream, and at least a step of 1 for small streams.
        const std::size_t step = std::max<std::size_t>(1, vector.stream.size() / 97);
        for (std::size_t length = 0; length < vector.stream.size(); length += step) {
            const Bytes truncated(vector.stream.begin(), vector.stream.begin() + length);
            // The capacity is one byte above the content, so a truncated stream can never end by
            // filling the destination, which counts as success.
            EXPECT_EQ(decode(truncated, vector.content.size() + 1).size(), 0u) << length;
        }
    }
}

TEST_F(LzfseVectors, CorruptedStreamsStayInBounds)
{
    // A fixed seed makes the corruptions the same on every run.
    std::mt19937 random(7);
    for (const TestVector& vector : testVectors()) {
        SCOPED_TRACE(vector.name);
        // Large streams are skipped to keep 200 decodes per vector cheap.
        if (vector.stream.size() > 100000) {
            continue;
        }
        for (int trial = 0; trial < 200; ++trial) {
            Bytes corrupted = vector.stream;
            // XOR with a value in 1..255 is never zero, so the chosen byte always changes.
            corrupted[random() % corrupted.size()] ^= std::uint8_t(1 + random() % 255);
            const std::size_t capacity = vector.content.size() + 16;
            // The decode may succeed or fail; the test requires only that it writes no more than
            // the capacity.
            EXPECT_LE(decode(corrupted, capacity).size(), capacity);
        }
    }
}

TEST(Lzfse, CorruptedLzfseHeadersFail)
{
    const Bytes content = textOfSize(20000, 3);
    const Bytes stream = compression::lzfseEncode(content);
    ASSERT_EQ(magicAt(stream, 0), format::compressedV2Magic);
    ASSERT_EQ(decode(stream, content.size()), content);

    // Sets a field of the packed header words (word 0, 1 or 2 at bytes 8, 16, 24).
    const auto withField = [&](int word, unsigned offset, unsigned width, std::uint64_t value) {
        // Edits a copy, so every case starts from the valid stream.
        Bytes changed = stream;
        std::uint64_t packed = format::loadLittle64(changed.data() + 8 + 8 * word);
        // width ones shifted to offset. withField(0, 40, 20, v), for example, replaces bits 40 to
        // 59 of the word at byte 8.
        const std::uint64_t mask = ((std::uint64_t(1) << width) - 1) << offset;
        // value is masked after shifting, so bits beyond width cannot spill into the neighbouring
        // fields.
        packed = (packed & ~mask) | (value << offset & mask);
        for (int index = 0; index < 8; ++index) {
            changed[8 + 8 * word + index] = std::uint8_t(packed >> (8 * index));
        }
        return changed;
    };
    const auto header = compression::readV2BlockHeader(stream)->header;
    const struct {
        const char* what;
        Bytes stream;
    } cases[] = {
        {"unknown magic",
         [&] {
             Bytes s = stream;
             // Changes only the last byte of the magic.
             s[3] = 'z';
             return s;
         }()},
        {"raw size too large",
         [&] {
             Bytes s = stream;
             // Flips the lowest bit of the raw byte count, which sits at bytes 4 to 7.
             s[4] ^= 1;
             return s;
         }()},
        {"too many literals", withField(0, 0, 20, format::literalsPerBlock + 4)},
        {"literal payload past the block", withField(0, 20, 20, 0xfffff)},
        {"too many matches", withField(0, 40, 20, format::matchesPerBlock + 1)},
        {"one match more than coded", withField(0, 40, 20, header.matchCount + 1)},
        {"literal padding bits set", withField(0, 60, 3, 0)},
        {"header shorter than its fixed part", withField(2, 0, 32, 31)},
        {"header size off by one",
         withField(2, 0, 32, compression::readV2BlockHeader(stream)->size + 1)},
        {"L state out of range", withField(2, 32, 10, 64)},
        {"D state out of range", withField(2, 52, 10, 256)},
        {"frequency tables cut", withField(2, 0, 32, 40)},
    };
    for (const auto& corruption : cases) {
        // The capacity is again one above the content, so a corrupted header cannot pass by
        // filling the destination.
        EXPECT_EQ(decode(corruption.stream, content.size() + 1).size(), 0u) << corruption.what;
    }
}

TEST(Lzfse, StreamOfEveryBlockKindDecodes)
{
    // The sizes are chosen so that the encoder picks a v2 block for one content and an LZVN block
    // for the other, as the two ASSERTs below check.
    const Bytes lzfseContent = textOfSize(30000, 1);
    const Bytes lzvnContent = textOfSize(2000, 2);
    const Bytes lzfseStream = compression::lzfseEncode(lzfseContent);
    const Bytes lzvnStream = compression::lzfseEncode(lzvnContent);
    ASSERT_EQ(magicAt(lzfseStream, 0), format::compressedV2Magic);
    ASSERT_EQ(magicAt(lzvnStream, 0), format::compressedLzvnMagic);

    // Matches reach back into earlier blocks: the LZVN block after the raw one repeats its
    // eight bytes with a small-distance opcode (L 0, M 8, D 8).
    const Bytes stream = concatenated({uncompressedBlock("abcdefgh"),
                                       lzvnBlock(8, concatenated({{0x28, 0x08}, lzvnEnd})),
                                       withoutEndOfStream(lzfseStream), firstBlockAsV1(lzfseStream),
                                       withoutEndOfStream(lzvnStream), endOfStream()});
    // The LZVN block doubles the eight raw bytes. The v1 rewrite repeats the LZFSE content, and
    // the LZVN stream's content closes the stream.
    const Bytes expected =
        concatenated({bytesOf("abcdefghabcdefgh"), lzfseContent, lzfseContent, lzvnContent});
    EXPECT_EQ(decode(stream, expected.size() + 1), expected);
    // Capacity 20 ends four bytes into the first LZFSE block, after the 16 bytes of the first two
    // blocks.
    EXPECT_EQ(decode(stream, 20), Bytes(expected.begin(), expected.begin() + 20));
}

TEST(Lzfse, LargeInputsSpanManyBlocks)
{
    // Blocks end at 40000 literals or 10000 matches.
    for (const Bytes& content : {randomBytes(300000, 16, 5), textOfSize(3000000, 6)}) {
        // The 16-symbol random bytes end blocks by literal count, while the long text ends them by
        // match count.
        const Bytes stream = compression::lzfseEncode(content);
        const std::vector<std::uint32_t> magics = blockMagics(stream);
        EXPECT_GT(magics.size(), 4u);
        // Every block except the end-of-stream one must be a v2 block; no raw or LZVN block is
        // mixed in.
        EXPECT_EQ(std::count(magics.begin(), magics.end(), format::compressedV2Magic),
                  std::ptrdiff_t(magics.size() - 1));
        EXPECT_EQ(compression::lzfseDecode(stream, content.size()), content);
    }
}

TEST(Lzvn, OpcodesDecodeAsDescribed)
{
    const Bytes payload = concatenated({
        {0xe3, 'a', 'b', 'c'}, // three literals
        {0x0e},                // nothing
        {0xe0, 0x00},
        bytesOf("0123456789ABCDEF"),                 // sixteen literals
        {0x40 | 0x08 | 0x00, 0x13, 'x'},             // small distance: L 1, M 4, D 19
        {0xa0 | 0x08 | 0x01, 0x04 << 2 | 0x2, 0x00}, // medium distance: L 1, M 9, D 4
        {'y'},
        {0x40 | 0x07, 0x1a, 0x00, 'z'}, // large distance: L 1, M 3, D 26
        {0x40 | 0x06, 'w'},             // previous distance: L 1, M 3
        {0xf2},                         // match of 2 at the previous distance
        {0xf0, 0x01},                   // match of 17
        lzvnEnd,
    });
    std::string expected = "abc0123456789ABCDEF";
    // Copies byte by byte, so a distance shorter than length repeats the pattern, as the decoder
    // must.
    const auto copy = [&](std::size_t distance, std::size_t length) {
        for (std::size_t index = 0; index < length; ++index) {
            expected.push_back(expected[expected.size() - distance]);
        }
    };
    expected += 'x';
    copy(19, 4);
    expected += 'y';
    copy(4, 9);
    expected += 'z';
    copy(26, 3);
    expected += 'w';
    // Without a distance of its own, an opcode reuses the last distance, here 26.
    copy(26, 3);
    copy(26, 2);
    copy(26, 17);
    // Replaces the trailing lzvnEnd, its last 8 bytes, with padding and then the end again, so
    // every opcode has payload bytes to spare after it.
    const Bytes padded =
        concatenated({Bytes(payload.begin(), payload.end() - 8), lzvnPadding, lzvnEnd});
    // Both forms must decode alike, whether or not the decoder can take its wide path.
    for (const Bytes& opcodes : {payload, padded}) {
        const Bytes stream =
            concatenated({lzvnBlock(std::uint32_t(expected.size()), opcodes), endOfStream()});
        EXPECT_EQ(decode(stream, expected.size() + 1), bytesOf(expected));
    }
    // Followed by a long match, every opcode above has room in the block for wide copies.
    const Bytes roomy = concatenated(
        {Bytes(payload.begin(), payload.end() - 8), {0xf0, 0xff}, lzvnPadding, lzvnEnd});
    // The inserted pair adds a match of 271 at the previous distance, as {0xf0, 0x01} gave 17.
    copy(26, 271);
    const Bytes stream =
        concatenated({lzvnBlock(std::uint32_t(expected.size()), roomy), endOfStream()});
    EXPECT_EQ(decode(stream, expected.size() + 1), bytesOf(expected));
}

TEST(Lzvn, EncodedBlocksDecodeToTheirSource)
{
    // Inputs for each way of writing a match: distances at the edges of the small, medium and
    // large opcodes, the previous distance with one to three carried literals, runs of
    // literals and matches past the two-byte opcodes' 271, and matches longer than their opcode
    // holds.
    const Bytes random = randomBytes(70000, 256, 21);
    // Slices of one random buffer, so a repeat shares bytes only where a slice is taken twice.
    const auto piece = [&](std::size_t offset, std::size_t size) {
        return Bytes(random.begin() + std::ptrdiff_t(offset),
                     random.begin() + std::ptrdiff_t(offset + size));
    };
    // The same 10 bytes sit at 0 and at distance, with unrelated filler between them.
    // repeatedAt(1535), for example, puts the second copy at 1535, so its match lies exactly 1535
    // bytes back.
    const auto repeatedAt = [&](std::size_t distance) {
        return concatenated({piece(0, 10), piece(100, distance - 10), piece(0, 10)});
    };
    // half is reused further down so that its repeat sets the distance that the later pieces
    // share.
    const Bytes half = piece(0, 20);
    const struct {
        const char* what;
        Bytes source;
    } cases[] = {
        {"text", textOfSize(3000, 22)},
        {"a repeat 1,535 bytes back", repeatedAt(1535)},
        {"a repeat 1,536 bytes back", repeatedAt(1536)},
        {"a repeat 16,383 bytes back", repeatedAt(16383)},
        {"a repeat 16,384 bytes back", repeatedAt(16384)},
        {"a repeat 65,535 bytes back", repeatedAt(65535)},
        {"a repeat beyond the largest distance", repeatedAt(65536)},
        {"literals between repeats at one distance",
         concatenated({half, bytesOf("x"), piece(21, 8), bytesOf("yz"), piece(31, 6),
                       bytesOf("abc"), piece(40, 4), half, bytesOf("q"), piece(21, 8),
                       bytesOf("rs"), piece(31, 6), bytesOf("tuv"), piece(40, 4)})},
        {"one byte repeated", concatenated({bytesOf("z"), Bytes(3000, 'z')})},
        {"an incompressible run, then zeros", concatenated({piece(200, 1500), Bytes(1500, 0)})},
        {"few distinct bytes", randomBytes(3000, 3, 23)},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.what);
        Bytes payload;
        // The encoder appends to payload, so payload starts empty for each case.
        compression::appendLzvnPayload(example.source, payload);
        const Bytes stream =
            concatenated({lzvnBlock(std::uint32_t(example.source.size()), payload), endOfStream()});
        // The room check also catches wide copies that write past the last byte.
        expectDecodesLeavingTheRoom(stream, example.source);
    }
}

TEST(Lzvn, InvalidBlocksFail)
{
    // 0xe0 with a count byte of 34 gives 16 + 34 = 50 literals, just as 0x00 gave sixteen above.
    const Bytes fiftyLiterals = concatenated({{0xe0, 50 - 16}, Bytes(50, 'b')});
    const struct {
        const char* what;
        std::uint32_t rawByteCount;
        Bytes payload;
    } cases[] = {
        {"undefined opcode", 1, concatenated({{0xe1, 'a', 0x70}, lzvnEnd})},
        {"undefined opcode among the previous-distance ones", 1,
         concatenated({{0xe1, 'a', 0x1e}, lzvnEnd})},
        {"match before any distance", 4, concatenated({{0xe1, 'a', 0xf3}, lzvnEnd})},
        {"distance of zero", 5, concatenated({{0xe1, 'a', 0x08, 0x00}, lzvnEnd})},
        {"distance before the output", 5, concatenated({{0xe1, 'a', 0x08, 0x02}, lzvnEnd})},
        {"literals past the payload", 4, concatenated({{0xe4, 'a'}})},
        {"no end of stream", 1, {0xe1, 'a'}},
        {"end of stream cut short", 1, {0xe1, 'a', 0x06, 0, 0}},
        {"payload after the end of stream", 1, concatenated({{0xe1, 'a'}, lzvnEnd, {0x0e}})},
        {"fewer bytes than declared", 2, concatenated({{0xe1, 'a'}, lzvnEnd})},
        {"more bytes than declared", 1, concatenated({{0xe2, 'a', 'b'}, lzvnEnd})},
        // With room in the block and the payload, matches are checked before wide copies;
        // the block would be complete with them.
        {"match before any distance, with room", 1 + 3 + 50,
         concatenated({{0xe1, 'a', 0xf3}, fiftyLiterals, lzvnPadding, lzvnEnd})},
        {"distance of zero, with room", 1 + 4 + 50,
         concatenated({{0xe1, 'a', 0x08, 0x00}, fiftyLiterals, lzvnPadding, lzvnEnd})},
        {"distance before the output, with room", 1 + 4 + 50,
         concatenated({{0xe1, 'a', 0x08, 0x02}, fiftyLiterals, lzvnPadding, lzvnEnd})},
    };
    for (const auto& invalid : cases) {
        const Bytes stream =
            concatenated({lzvnBlock(invalid.rawByteCount, invalid.payload), endOfStream()});
        // The capacity of 128 exceeds every raw count here, so a failure cannot come from a full
        // destination.
        EXPECT_EQ(decode(stream, 128).size(), 0u) << invalid.what;
    }
}

TEST(Lzfse, StatedSizesOfBlocksThatCannotHoldThemAreRefused)
{
    const Bytes lzfseStream = compression::lzfseEncode(textOfSize(20000, 4));
    ASSERT_EQ(magicAt(lzfseStream, 0), format::compressedV2Magic);
    const auto header = compression::readV2BlockHeader(lzfseStream)->header;
    // The largest raw size that the block's literals and matches can reach.
    const std::uint64_t most = header.literalCount + header.matchCount * format::maximumMValue;
    const auto withRawSize = [&](std::uint64_t rawSize) {
        Bytes stream = lzfseStream;
        for (std::size_t index = 0; index < 4; ++index) {
            // Overwrites the four bytes of the raw byte count, least significant first.
            stream[4 + index] = std::uint8_t(rawSize >> (8 * index));
        }
        return stream;
    };
    const Bytes rawBlock = uncompressedBlock("abc");

    const Bytes lzvnPayload = concatenated({{0xf0, 0xff}, lzvnEnd});
    const struct {
        const char* what;
        Bytes stream;
        std::optional<std::uint64_t> stated;
    } cases[] = {
        {"raw blocks and the end",
         concatenated({uncompressedBlock("abc"), uncompressedBlock("de"), endOfStream()}), 5},
        {"a raw block cut short", Bytes(rawBlock.begin(), rawBlock.end() - 1), {}},
        {"an LZVN block at the most its payload can write",
         concatenated(
             {lzvnBlock(std::uint32_t(136 * lzvnPayload.size()), lzvnPayload), endOfStream()}),
         136 * lzvnPayload.size()},
        {"an LZVN block stating more than its payload can write",
         concatenated(
             {lzvnBlock(std::uint32_t(136 * lzvnPayload.size() + 1), lzvnPayload), endOfStream()}),
         {}},
        {"an LZFSE block at the most its triples can write", withRawSize(most), most},
        {"an LZFSE block stating more than its triples can write", withRawSize(most + 1), {}},
        {"an unknown block", bytesOf("bvxQ and more"), {}},
    };
    for (const auto& example : cases) {
        // An empty optional marks a stream whose size is refused.
        EXPECT_EQ(compression::lzfseStatedDecodedSize(example.stream), example.stated)
            << example.what;
    }
}

TEST(Lzfse, IncompressibleInputIsStoredRawInOneBlock)
{
    // Blocks of incompressible bytes are stored raw as the encoder meets them, in one raw block
    // together, so the stream costs no more than one header and the end.
    const Bytes random = randomBytes(300000, 256, 8);
    const Bytes stream = compression::lzfseEncode(random);
    // One raw header of 8 bytes plus the 4-byte end-of-stream magic.
    EXPECT_EQ(stream.size(), random.size() + 12);
    EXPECT_EQ(blockMagics(stream),
              (std::vector<std::uint32_t>{format::uncompressedMagic, format::endOfStreamMagic}));
    EXPECT_EQ(compression::lzfseDecode(stream, random.size()), random);

    // Between compressible stretches the raw one keeps its own block.
    const Bytes mixed = concatenated({textOfSize(100000, 9), random, textOfSize(100000, 10)});
    const Bytes mixedStream = compression::lzfseEncode(mixed);
    const std::vector<std::uint32_t> magics = blockMagics(mixedStream);
    EXPECT_EQ(std::count(magics.begin(), magics.end(), format::uncompressedMagic), 1);
    // The two text stretches together must cost under 60000 bytes on top of the stored random
    // bytes.
    EXPECT_LT(mixedStream.size(), random.size() + 60000);
    expectDecodesLeavingTheRoom(mixedStream, mixed);
}

TEST(Lzfse, StreamsDoNotDependOnEarlierEncodes)
{
    // The encoder keeps its match table and block buffers on the thread: what one stream leaves
    // there (the same bytes, longer or shorter inputs, the other block kinds) must not show in
    // the next.
    const Bytes text = textOfSize(150000, 11);
    const std::vector<Bytes> inputs = {text,
                                       text,
                                       Bytes(text.begin() + 1, text.end()),
                                       Bytes(text.begin(), text.begin() + 3000),
                                       randomBytes(70000, 256, 12),
                                       Bytes(text.begin(), text.begin() + 60000),
                                       randomBytes(50000, 16, 13)};
    std::vector<Bytes> onFreshThreads;
    for (const Bytes& input : inputs) {
        // Each encode runs on a new thread, whose thread-local match table starts fresh. join()
        // comes before the next push, so the vector is never written concurrently.
        std::thread([&] { onFreshThreads.push_back(compression::lzfseEncode(input)); }).join();
    }
    for (std::size_t index = 0; index < inputs.size(); ++index) {
        // On this thread the encodes run one after another, each meeting the table left by the one
        // before, yet they must write the same bytes as on a fresh thread.
        const Bytes stream = compression::lzfseEncode(inputs[index]);
        EXPECT_EQ(stream, onFreshThreads[index]) << "input " << index;
        EXPECT_EQ(compression::lzfseDecode(stream, inputs[index].size()), inputs[index]);
    }
}

TEST(Lzfse, EdgesOfTheInterface)
{
    Bytes destination(64);
    // Empty input encodes to nothing, with either interface.
    EXPECT_EQ(compression::lzfseEncodeBuffer(destination, {}), 0u);
    EXPECT_TRUE(compression::lzfseEncode({}).empty());
    EXPECT_EQ(compression::lzfseDecodeBuffer(destination, {}), 0u);
    // A bare end-of-stream block decodes to zero bytes.
    EXPECT_EQ(compression::lzfseDecodeBuffer(destination, endOfStream()), 0u);
    // An empty destination receives nothing, even from a valid stream.
    EXPECT_EQ(compression::lzfseDecodeBuffer({}, compression::lzfseEncode(bytesOf("abc"))), 0u);
    EXPECT_EQ(compression::lzfseDecode(bytesOf("not a stream"), 10), std::nullopt);
    // With a stated size of 0, any input gives an empty result rather than a failure.
    EXPECT_EQ(compression::lzfseDecode(bytesOf("anything"), 0), Bytes{});
    // A destination too small for even the stored form.
    EXPECT_EQ(compression::lzfseEncodeBuffer(std::span(destination).first(10), bytesOf("abc")), 0u);
}
