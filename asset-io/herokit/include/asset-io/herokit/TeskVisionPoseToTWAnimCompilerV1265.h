#pragma once

// Baking pose frames into an animation clip file ("TWAN"): a 24-byte header (magic, version 1,
// bone count 16, frame count, frames per second as a float, a reserved zero) and one 208-byte
// record per frame (time, pelvis x y z, then x y z of each of the sixteen joints), all
// little-endian and packed. Missing joints are written as zeros, joints past the sixteenth
// are left out. The file is written atomically and read back once to check it.

#include "asset-io/herokit/TeskTWAnimBakeReceiptV1265.h"
#include "asset-io/herokit/TeskVision3DPoseFrameV1265.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

class TeskVisionPoseToTWAnimCompilerV1265 {
public:
    TeskVisionPoseToTWAnimCompilerV1265() = delete;

    // The little-endian bytes "TWAN".
    static constexpr std::uint32_t magic = 0x4E415754;
    static constexpr std::uint32_t version = 1;
    static constexpr std::uint32_t boneCount = 16;
    static constexpr std::uint64_t headerBytes = 24;
    static constexpr std::uint64_t frameBytes = 208;

    // Writes the clip to outputURL, creating its folder and replacing any file there, and
    // returns the receipt of the read-back. Throws std::filesystem::filesystem_error when the
    // folder cannot be made or the file cannot be written or read back, and std::length_error
    // for more frames than the 32-bit frame count holds.
    static TeskTWAnimBakeReceiptV1265
    compilePoseFramesToTWAnim(const std::string& clipName,
                              std::span<const TeskVision3DPoseFrameV1265> frames, float fps,
                              const std::filesystem::path& outputURL);

    // Bakes the built-in one-second, 30-frame reload motion; throws as the compiler does.
    static TeskTWAnimBakeReceiptV1265 runSelfTestMoCapBake(const std::filesystem::path& outputURL);

    // The built-in reload motion.
    static std::vector<TeskVision3DPoseFrameV1265> selfTestFrames();

    // The clip file's bytes. Throws std::length_error as the compiler does.
    static std::vector<std::uint8_t> encodeClip(std::span<const TeskVision3DPoseFrameV1265> frames,
                                                float fps);

    // Whether a clip read back is the clip written: the magic, the length and every byte.
    static bool readBackMatches(std::span<const std::uint8_t> written,
                                std::span<const std::uint8_t> readBack);
};
