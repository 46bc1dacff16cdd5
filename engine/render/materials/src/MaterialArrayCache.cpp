// The material array through the start-up cache: every level of every slice, tightly packed
// one after the other, keyed by the kernel source, the array's shape and the device.

#include "MaterialSynthesis.h"

#include "engine/render/materials/StartupCache.h"
#include "engine/render/materials/VollaryPBRAndIBLBank.h"

#include "platform/gpu/Buffer.h"
#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/CommandQueue.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/Texture.h"

#include <chrono>
#include <functional>
#include <string>

using namespace platform::gpu;

namespace {

// One file holds the arrays for whatever key was stored last; an entry of another kernel, shape or
// device reads as none and is then overwritten.
constexpr std::string_view entryName = "material-arrays";

// Bumped whenever the layout of the stored arrays changes.
constexpr std::string_view formatVersion = "material arrays, format 3";

// Calls visit for every level of every slice of the array, in stored order, with the level's
// offset into the stored bytes; returns the total size.
std::uint64_t
forEachLevel(Texture& texture,
             const std::function<void(Texture&, std::uint32_t slice, std::uint32_t level,
                                      std::uint64_t offset)>& visit)
{
    std::uint64_t offset = 0;
    for (std::uint32_t slice = 0; slice < texture.arrayLength(); ++slice) {
        for (std::uint32_t level = 0; level < texture.mipmapLevelCount(); ++level) {
            visit(texture, slice, level, offset);
            // Widened to 64 bits before multiplying, and each slice's levels follow the previous
            // slice's: for 512 × 512 rgba8Unorm, slice 0 level 0 takes 512 × 512 × 4 = 1,048,576
            // bytes, so slice 0 level 1 starts at that offset.
            offset += std::uint64_t{texture.width(level)} * texture.height(level) *
                      bytesPerPixel(texture.pixelFormat());
        }
    }
    // The total is the exact size of the staging and read-back buffers and of a valid entry's
    // contents.
    return offset;
}

StartupCache::Key keyFor(const Device& device, std::string_view kernelSource,
                         const MaterialArrays& arrays)
{
    const Texture& shape = *arrays.normalHeight;
    // The shape is read from the array this device actually made, so a change of size, slice
    // count, level count or format yields another key.
    const std::string shapeText = std::to_string(shape.width(0)) + "x" +
                                  std::to_string(shape.height(0)) + "x" +
                                  std::to_string(shape.arrayLength()) + ", levels " +
                                  std::to_string(shape.mipmapLevelCount()) + ", format " +
                                  std::to_string(static_cast<int>(shape.pixelFormat()));
    // The format version comes first so that bumping it invalidates every stored entry even when
    // nothing else changed.
    return StartupCache::keyOf({StartupCache::bytesOf(formatVersion),
                                StartupCache::bytesOf(kernelSource),
                                StartupCache::bytesOf(shapeText), device.identity()});
}

// The empty array gives both the shape for the key and the texture that a cache hit is uploaded
// into.
std::optional<MaterialArrays> emptyArrays(Device& device)
{
    MaterialArrays arrays{makeMaterialArray(device)};
    if (!arrays.normalHeight) {
        return std::nullopt;
    }
    return arrays;
}

// The stored arrays read straight into a staging buffer and copied into the arrays' levels.
bool uploadStored(Device& device, CommandQueue& commandQueue, const MaterialArrays& arrays,
                  const StartupCache::Key& key, std::uint64_t size)
{
    const auto staging = device.makeBuffer(size, StorageMode::shared);
    // readInto needs the stored contents to be exactly size bytes, so an entry of another length
    // fails here and the caller falls back to synthesis.
    if (staging == nullptr || !StartupCache::readInto(entryName, key, staging->contents())) {
        return false;
    }
    return commandQueue.submitAndWait([&](CommandBuffer& commands) {
        forEachLevel(*arrays.normalHeight, [&](Texture& texture, std::uint32_t slice,
                                               std::uint32_t level, std::uint64_t offset) {
            // Each copy's row pitch is width × bytes per pixel, with no padding, matching the
            // tightly packed offsets forEachLevel produced on store.
            commands.copy(*staging, offset,
                          texture.width(level) * bytesPerPixel(texture.pixelFormat()), texture,
                          slice, level);
        });
    });
}

void store(Device& device, CommandQueue& commandQueue, const MaterialArrays& arrays,
           const StartupCache::Key& key, std::uint64_t size)
{
    const auto readBack = device.makeBuffer(size, StorageMode::shared);
    // The read-back walks the levels in the same order and at the same offsets that uploadStored
    // uses, so a stored entry is laid out as the upload expects.
    if (readBack == nullptr || !commandQueue.submitAndWait([&](CommandBuffer& commands) {
            forEachLevel(*arrays.normalHeight, [&](Texture& texture, std::uint32_t slice,
                                                   std::uint32_t level, std::uint64_t offset) {
                commands.copy(texture, slice, level, *readBack, offset);
            });
        })) {
        return;
    }
    // A write that fails is ignored; the next start simply synthesises again.
    StartupCache::write(entryName, key, readBack->contents());
}

} // namespace

std::optional<MaterialArrays> cachedOrSynthesizedMaterialArrays(Device& device,
                                                                CommandQueue& commandQueue,
                                                                std::string_view kernelSource)
{
    // Timing starts before the empty array is made, so a cache hit's latency covers creating the
    // array, reading the file and the upload.
    const auto start = std::chrono::steady_clock::now();
    auto arrays = emptyArrays(device);
    if (!arrays) {
        return std::nullopt;
    }
    const auto key = keyFor(device, kernelSource, *arrays);
    // A visitor that does nothing, so the walk only sums the level sizes.
    const std::uint64_t size = forEachLevel(*arrays->normalHeight, [](auto&&...) {});
    if (uploadStored(device, commandQueue, *arrays, key, size)) {
        arrays->synthesisLatencyMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        return arrays;
    }
    // On a miss the empty array is dropped and synthesis makes its own array; the latency reported
    // is synthesis's own and leaves out the store that follows.
    auto synthesized = synthesizeMaterialArrays(device, commandQueue, kernelSource);
    if (synthesized) {
        // The key and size were computed from an array made by the same function, so they describe
        // the synthesised array too.
        store(device, commandQueue, *synthesized, key, size);
    }
    return synthesized;
}
