// Baking pose frames: the file's bytes against a layout built here field by field, joint
// padding and truncation, the built-in motion, and the read-back check.

#include "asset-io/herokit/TeskVisionPoseToTWAnimCompilerV1265.h"

#include "HeroTestFiles.h"

#include "platform/core/AtomicFileWriter.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

using Compiler = TeskVisionPoseToTWAnimCompilerV1265;
using herokit::testing::ScratchFolder;

namespace {

// The expected file, laid out independently of the writer: each field copied at its offset.
class ExpectedClip {
public:
    // Each record is 208 bytes: a 4-byte time, a 12-byte pelvis vector and 16 joints of 12 bytes
    // each, after a 24-byte header; three frames give 24 + 624 = 648 bytes. The 0xEE fill makes
    // any byte this layout leaves unset differ from a writer that sets it.
    ExpectedClip(std::uint32_t frameCount, float fps)
        : m_bytes(24 + 208 * std::size_t{frameCount}, 0xEE)
    {
        std::memcpy(m_bytes.data(), "TWAN", 4);
        put(4, std::uint32_t{1});
        put(8, std::uint32_t{16});
        put(12, frameCount);
        put(16, fps);
        put(20, std::uint32_t{0});
    }

    // Record `index` starts at 24 + 208 × index: time at +0, pelvis at +4, joint k at +16 + 12k.
    // Joints are taken by value, so the resize below leaves the caller's list as it was.
    void frame(std::size_t index, float time, glm::vec3 pelvis, std::vector<glm::vec3> joints)
    {
        const std::size_t record = 24 + 208 * index;
        put(record, time);
        putVector(record + 4, pelvis);
        // Pads short lists with zero vectors and cuts long ones to the first 16, e.g. 20 joints
        // keep joints 0 to 15 and 3 joints gain 13 zero vectors.
        joints.resize(16, glm::vec3(0.0f));
        for (std::size_t joint = 0; joint < 16; ++joint) {
            putVector(record + 16 + 12 * joint, joints[joint]);
        }
    }

    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }

private:
    // Copies the value's raw bytes in host order, with no bounds check, so offset + sizeof(T) must
    // lie within m_bytes.
    template <class T> void put(std::size_t offset, T value)
    {
        std::memcpy(m_bytes.data() + offset, &value, sizeof(value));
    }
    void putVector(std::size_t offset, glm::vec3 vector)
    {
        put(offset, vector.x);
        put(offset + 4, vector.y);
        put(offset + 8, vector.z);
    }

    std::vector<std::uint8_t> m_bytes;
};

// Joint k gets (k + 1, -(k + 1), (k + 1) / 2), e.g. joint 2 is (3, -3, 1.5), so each joint differs
// and a shifted, dropped or padded joint changes the bytes.
std::vector<glm::vec3> numberedJoints(std::size_t count)
{
    std::vector<glm::vec3> joints;
    for (std::size_t joint = 0; joint < count; ++joint) {
        const float base = static_cast<float>(joint) + 1.0f;
        joints.push_back({base, -base, base * 0.5f});
    }
    return joints;
}

} // namespace

TEST(PoseBaking, WritesTheHeaderAndFixedSizeRecords)
{
    const ScratchFolder scratch;
    const std::filesystem::path clip = scratch.path() / "clips" / "new" / "walk.twanim";
    // Three joints are padded with zeros, twenty cut to sixteen, sixteen kept as they are.
    const std::vector<TeskVision3DPoseFrameV1265> frames = {
        {0.0f, {0.1f, 0.94f, -0.2f}, numberedJoints(3)},
        {0.5f, {0.0f, 1.0f, 0.0f}, numberedJoints(20)},
        {1.25f, {-1.0f, 0.5f, 2.0f}, numberedJoints(16)},
    };
    const TeskTWAnimBakeReceiptV1265 receipt =
        Compiler::compilePoseFramesToTWAnim("walk", frames, 24.0f, clip);

    ExpectedClip expected(3, 24.0f);
    for (std::size_t index = 0; index < frames.size(); ++index) {
        expected.frame(index, frames[index].timeSec, frames[index].pelvisPos,
                       frames[index].jointEulerRad16);
    }
    // The whole file is compared, so a misplaced field, a missing pad or extra trailing bytes all
    // fail here.
    EXPECT_EQ(platform::readFile(clip), expected.bytes());
    // fileBytes is 24 + 3 × 208 = 648, and the joint count reported is 16 even though the frames
    // carried 3, 20 and 16 joints.
    EXPECT_EQ(receipt, (TeskTWAnimBakeReceiptV1265{"walk", 16, 3, 24.0f, 24 + 3 * 208, true,
                                                   clip.string()}));
}

TEST(PoseBaking, AnEmptyTakeIsAHeaderAlone)
{
    const ScratchFolder scratch;
    const std::filesystem::path clip = scratch.path() / "empty.twanim";
    const TeskTWAnimBakeReceiptV1265 receipt =
        Compiler::compilePoseFramesToTWAnim("empty", {}, 30.0f, clip);
    EXPECT_EQ(platform::readFile(clip), ExpectedClip(0, 30.0f).bytes());
    EXPECT_EQ(receipt.frameCount, 0);
    // With no frames the file is the 24-byte header and nothing else.
    EXPECT_EQ(receipt.fileBytes, 24);
    EXPECT_EQ(receipt.boneCount, 16);
    EXPECT_TRUE(receipt.magicValid);
}

TEST(PoseBaking, SelfTestBakesTheOneSecondReload)
{
    const ScratchFolder scratch;
    const std::filesystem::path clip = scratch.path() / "reload.twanim";
    const TeskTWAnimBakeReceiptV1265 receipt = Compiler::runSelfTestMoCapBake(clip);
    EXPECT_EQ(receipt.clipName, "mocap_tactical_reload_v1265");
    EXPECT_EQ(receipt.frameCount, 30);
    EXPECT_EQ(receipt.fps, 30.0f);
    // 6264 = 24 + 30 × 208.
    EXPECT_EQ(receipt.fileBytes, 6264);
    EXPECT_TRUE(receipt.magicValid);

    // The motion as defined: t = i / 30, phase = t × π × 2 with π in single precision.
    ExpectedClip expected(30, 30.0f);
    for (std::size_t index = 0; index < 30; ++index) {
        // t runs from 0 to 29/30, so the last frame stops one step short of the cycle's start.
        const float t = static_cast<float>(index) / 30.0f;
        const float phase = t * 3.1415925f * 2.0f;
        const float s = std::sin(phase);
        const float c = std::cos(phase);
        std::vector<glm::vec3> joints(16, glm::vec3(0.0f));
        joints[1] = {0.08f * s, 0.0f, 0.04f * c};
        joints[4] = {-0.45f - 0.35f * s, 0.15f, -0.2f};
        joints[5] = {-0.32f + 0.25f * s, -0.1f, 0.12f};
        joints[8] = {0.22f * s, 0.0f, 0.0f};
        joints[9] = {-0.22f * s, 0.0f, 0.0f};
        // The pelvis bobs between 0.94 and 0.98 with |sin|, twice per cycle.
        expected.frame(index, t, {0.0f, 0.94f + 0.04f * std::fabs(s), 0.0f}, joints);
    }
    const std::vector<std::uint8_t> bytes = platform::readFile(clip);
    EXPECT_EQ(bytes, expected.bytes());
    // The first frame stands still at the start of the cycle.
    float pelvisY = 0;
    // Frame 0's record starts at 24; after its 4-byte time the pelvis x is at 28, so y is at 24 +
    // 8 = 32. At t = 0, sin is 0, so y is exactly 0.94.
    std::memcpy(&pelvisY, bytes.data() + 24 + 8, 4);
    EXPECT_EQ(pelvisY, 0.94f);
}

TEST(PoseBaking, ReadBackCatchesAnyChangedByte)
{
    // Encodes the built-in motion in memory, so no file is involved in this test.
    const std::vector<std::uint8_t> written =
        Compiler::encodeClip(Compiler::selfTestFrames(), 30.0f);
    EXPECT_TRUE(Compiler::readBackMatches(written, written));
    for (const std::size_t flipped :
         {std::size_t{0}, std::size_t{13}, written.size() / 2, written.size() - 1}) {
        std::vector<std::uint8_t> damaged = written;
        damaged[flipped] ^= 0x10;
        EXPECT_FALSE(Compiler::readBackMatches(written, damaged)) << flipped;
    }
    // Dropping one 208-byte record checks that a length mismatch fails even when every remaining
    // byte agrees.
    const std::vector<std::uint8_t> truncated(written.begin(), written.end() - 208);
    EXPECT_FALSE(Compiler::readBackMatches(written, truncated));
    EXPECT_FALSE(Compiler::readBackMatches(written, {}));
}

TEST(PoseBaking, AFolderThatCannotBeMadeThrows)
{
    const ScratchFolder scratch;
    const std::filesystem::path file = scratch.path() / "occupied";
    // A regular file stands where the bake needs a folder, so creating "clips" under it fails.
    platform::writeFileAtomically(file, std::string_view("not a folder"));
    EXPECT_THROW(Compiler::runSelfTestMoCapBake(file / "clips" / "reload.twanim"),
                 std::filesystem::filesystem_error);
    // 12 is the length of "not a folder": the failed bake left the occupying file untouched.
    EXPECT_EQ(platform::readFile(file).size(), 12u);
}

TEST(PoseBaking, ReplacingAClipLeavesNoTemporaryBehind)
{
    const ScratchFolder scratch;
    const std::filesystem::path clip = scratch.path() / "reload.twanim";
    // The first bake writes 30 frames (6264 bytes); the second replaces it with a 24-byte header
    // alone.
    Compiler::compilePoseFramesToTWAnim("long", Compiler::selfTestFrames(), 30.0f, clip);
    Compiler::compilePoseFramesToTWAnim("short", {}, 30.0f, clip);
    EXPECT_EQ(std::filesystem::file_size(clip), 24u);
    std::size_t entries = 0;
    // Only the clip itself may remain in the scratch folder, so any leftover temporary file would
    // raise the count to 2.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(scratch.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
}
