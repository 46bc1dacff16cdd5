/*
 * Turns a sequence of pose frames into a little-endian binary clip file and checks the file by
 * reading it back. encodeClip lays out a header and then one fixed-size record per frame.
 * compilePoseFramesToTWAnim writes the bytes atomically, rereads the file and fills a receipt from
 * what came back. runSelfTestMoCapBake feeds it thirty synthetic frames of a looping motion.
 */
#include "asset-io/herokit/TeskVisionPoseToTWAnimCompilerV1265.h"

#include "platform/core/AtomicFileWriter.h"
#include "platform/core/LittleEndian.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

using platform::littleEndian::appendFloat32;
using platform::littleEndian::appendUInt32;

namespace {

// The single-precision π the motion is defined with.
constexpr float selfTestPi = 3.1415925f;
constexpr std::size_t selfTestFrameCount = 30;
constexpr float selfTestFps = 30.0f;

void appendVector(std::vector<std::uint8_t>& bytes, const glm::vec3& vector)
{
    appendFloat32(bytes, vector.x);
    appendFloat32(bytes, vector.y);
    appendFloat32(bytes, vector.z);
}

} // namespace

std::vector<std::uint8_t>
TeskVisionPoseToTWAnimCompilerV1265::encodeClip(std::span<const TeskVision3DPoseFrameV1265> frames,
                                                float fps)
{
    // The frame count is stored as a 32-bit field, so a larger span cannot be encoded.
    if (frames.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("an animation clip holds at most 2^32 - 1 frames");
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(headerBytes + frameBytes * frames.size());
    // The header holds six 4-byte fields: magic, version, bone count, frame count, fps and a zero
    // word.
    appendUInt32(bytes, magic);
    appendUInt32(bytes, version);
    appendUInt32(bytes, boneCount);
    appendUInt32(bytes, static_cast<std::uint32_t>(frames.size()));
    appendFloat32(bytes, fps);
    appendUInt32(bytes, 0);
    // Each record is the time, the pelvis xyz and then exactly boneCount vectors, so every record
    // is 4 + 12 + 12 * boneCount bytes. Missing joints are written as zeros and extra joints are
    // ignored.
    for (const TeskVision3DPoseFrameV1265& frame : frames) {
        appendFloat32(bytes, frame.timeSec);
        appendVector(bytes, frame.pelvisPos);
        for (std::size_t joint = 0; joint < boneCount; ++joint) {
            appendVector(bytes, joint < frame.jointEulerRad16.size() ? frame.jointEulerRad16[joint]
                                                                     : glm::vec3(0.0f));
        }
    }
    return bytes;
}

bool TeskVisionPoseToTWAnimCompilerV1265::readBackMatches(std::span<const std::uint8_t> written,
                                                          std::span<const std::uint8_t> readBack)
{
    constexpr std::size_t magicBytes = 4;
    // Holds only when the reread file has the same length, is at least four bytes long, starts
    // with the magic value and matches the encoded bytes exactly.
    return readBack.size() >= magicBytes && readBack.size() == written.size() &&
           platform::littleEndian::readUInt32(readBack, 0) == magic &&
           std::equal(written.begin(), written.end(), readBack.begin());
}

TeskTWAnimBakeReceiptV1265 TeskVisionPoseToTWAnimCompilerV1265::compilePoseFramesToTWAnim(
    const std::string& clipName, std::span<const TeskVision3DPoseFrameV1265> frames, float fps,
    const std::filesystem::path& outputURL)
{
    const std::vector<std::uint8_t> bytes = encodeClip(frames, fps);
    // A bare file name has no parent and skips directory creation. The non-error_code overload
    // used here throws std::filesystem::filesystem_error on failure.
    if (outputURL.has_parent_path()) {
        std::filesystem::create_directories(outputURL.parent_path());
    }
    platform::writeFileAtomically(outputURL, std::as_bytes(std::span(bytes)));
    // fileBytes and magicValid come from the reread file, not the encoded buffer.
    const std::vector<std::uint8_t> readBack = platform::readFile(outputURL);
    return {
        .clipName = clipName,
        .boneCount = boneCount,
        .frameCount = static_cast<std::int64_t>(frames.size()),
        .fps = fps,
        .fileBytes = static_cast<std::int64_t>(readBack.size()),
        .magicValid = readBackMatches(bytes, readBack),
        .outputPath = outputURL.string(),
    };
}

std::vector<TeskVision3DPoseFrameV1265> TeskVisionPoseToTWAnimCompilerV1265::selfTestFrames()
{
    std::vector<TeskVision3DPoseFrameV1265> frames;
    frames.reserve(selfTestFrameCount);
    for (std::size_t index = 0; index < selfTestFrameCount; ++index) {
        // Frames sit 1/30 s apart, matching selfTestFps, and t runs from 0 to 29/30. The phase
        // therefore covers almost one full sine cycle.
        const float t = static_cast<float>(index) / 30.0f;
        const float phase = t * selfTestPi * 2.0f;
        const float s = std::sin(phase);
        const float c = std::cos(phase);
        TeskVision3DPoseFrameV1265 frame;
        frame.timeSec = t;
        // The body bobs 4 cm twice per cycle.
        frame.pelvisPos = {0.0f, 0.94f + 0.04f * std::fabs(s), 0.0f};
        // Every bone starts at zero and only joints 1, 4, 5, 8 and 9 are set, which requires
        // boneCount to be at least 10.
        frame.jointEulerRad16.assign(boneCount, glm::vec3(0.0f));
        frame.jointEulerRad16[1] = {0.08f * s, 0.0f, 0.04f * c};
        frame.jointEulerRad16[4] = {-0.45f - 0.35f * s, 0.15f, -0.2f};
        frame.jointEulerRad16[5] = {-0.32f + 0.25f * s, -0.1f, 0.12f};
        // Joints 8 and 9 swing by equal and opposite amounts on the same phase.
        frame.jointEulerRad16[8] = {0.22f * s, 0.0f, 0.0f};
        frame.jointEulerRad16[9] = {-0.22f * s, 0.0f, 0.0f};
        frames.push_back(std::move(frame));
    }
    return frames;
}

TeskTWAnimBakeReceiptV1265
TeskVisionPoseToTWAnimCompilerV1265::runSelfTestMoCapBake(const std::filesystem::path& outputURL)
{
    return compilePoseFramesToTWAnim("mocap_tactical_reload_v1265", selfTestFrames(), selfTestFps,
                                     outputURL);
}
