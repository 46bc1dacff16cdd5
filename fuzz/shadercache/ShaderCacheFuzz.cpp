// The contents of the two cache entries the renderer hands to the driver, as a file of the
// user's may hold them once the start-up cache has found them of the right key and digest
// (which anyone who can write the file can give them). The low two bits of the first byte pick
// what is read: a stored program (0 or 2), pipeline cache data held against the header of a
// device the input makes up (1), or data handed over to the driver (3).
//
// A stored shader program is taken only as one valid SPIR-V module for each entry point of the
// program, of that entry point's stage and declaring `main` for it, and what is taken stores
// back to the very bytes it was read from. Pipeline cache data is taken exactly when it begins
// with the version one header that Vulkan lays out for the device: the header's length (32) and
// version (1), then the vendor and device numbers and the pipeline cache UUID, which the input
// gives before the data.
//
// Data handed over goes to the real device (Mesa's software driver where there is no GPU)
// behind this device's own header, as the renderer hands it over: the driver must take any
// contents after the header and make a cache of this device from them, whose data begins with
// that header again, since a renderer without its cache does not start. Without a device the
// input does nothing.

#include "FuzzInput.h"
#include "SmallQuarantine.h"

#include "engine/render/ShaderProgram.h"
#include "engine/render/StoredShaderProgram.h"

#include "platform/gpu/Device.h"
#include "platform/gpu/PipelineCache.h"
#include "platform/gpu/ShaderCompiler.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "shadercache: %s\n", what);
        std::abort();
    }
}

void checkProgram(std::span<const std::byte> stored)
{
    const auto programs = StoredShaderProgram::decode(stored);
    if (!programs) {
        return;
    }
    check(programs->size() == ShaderProgram::entryPoints.size(),
          "a program without one module for each entry point was taken");
    for (std::size_t entry = 0; entry < programs->size(); ++entry) {
        const std::vector<std::uint32_t>& words = (*programs)[entry];
        check(platform::gpu::isValidSpirv(words), "a module that is not valid SPIR-V was taken");
        const std::vector<std::string> names =
            platform::gpu::spirvEntryPoints(words, ShaderProgram::entryPoints[entry].stage);
        check(std::find(names.begin(), names.end(), "main") != names.end(),
              "a module without `main` for its entry point's stage was taken");
    }
    const std::vector<std::byte> storedAgain = StoredShaderProgram::encode(*programs);
    check(std::equal(storedAgain.begin(), storedAgain.end(), stored.begin(), stored.end()),
          "a program taken does not store back to the bytes it was read from");
}

std::uint32_t littleEndianWord(std::span<const std::byte> bytes, std::size_t offset)
{
    std::uint32_t word = 0;
    for (std::size_t index = 0; index < 4; ++index) {
        word |= std::to_integer<std::uint32_t>(bytes[offset + index]) << (8 * index);
    }
    return word;
}

// Vulkan's pipeline cache header, version one, field by field: its length, the version, the
// vendor and device numbers and the 16-byte pipeline cache UUID.
constexpr std::uint32_t headerVersionOne = 1;
constexpr std::size_t uuidBytes = 16;

bool isDataOfDevice(std::span<const std::byte> data,
                    const platform::gpu::PipelineCacheOrigin& device)
{
    constexpr std::size_t headerBytes = 32;
    return data.size() >= headerBytes && littleEndianWord(data, 0) == headerBytes &&
           littleEndianWord(data, 4) == headerVersionOne &&
           littleEndianWord(data, 8) == device.vendorID &&
           littleEndianWord(data, 12) == device.deviceID &&
           std::memcmp(data.data() + 16, device.pipelineCacheUUID.data(), uuidBytes) == 0;
}

void checkPipelineCache(FuzzInput& input, std::span<const std::byte> rest)
{
    platform::gpu::PipelineCacheOrigin device;
    device.vendorID = input.integer<std::uint32_t>();
    device.deviceID = input.integer<std::uint32_t>();
    for (std::uint8_t& byte : device.pipelineCacheUUID) {
        byte = input.byte();
    }
    const std::size_t fieldBytes = 8 + uuidBytes;
    const std::span<const std::byte> data = rest.subspan(std::min(rest.size(), fieldBytes));
    const std::vector<std::byte> header = platform::gpu::Device::pipelineCacheHeaderOf(device);
    check(platform::gpu::PipelineCache::acceptsStoredData(header, data) ==
              isDataOfDevice(data, device),
          "pipeline cache data is taken for a device other than its header names, or refused "
          "for the device it names");
}

// Made once, as making a device takes far longer than a run, and never destroyed: the Vulkan
// loader would unload the driver with it at exit, and the leak check after that could no longer
// tell the caches the driver keeps for the process from leaks.
const std::shared_ptr<platform::gpu::Device>& device()
{
    static const auto* const made =
        new std::shared_ptr<platform::gpu::Device>(platform::gpu::Device::makeSystemDefault());
    return *made;
}

void checkHandOff(std::span<const std::byte> contents)
{
    if (!device()) {
        return;
    }
    const std::vector<std::byte>& header = device()->pipelineCacheHeader();
    std::vector<std::byte> stored(header.begin(), header.end());
    stored.insert(stored.end(), contents.begin(), contents.end());
    const auto cache = platform::gpu::PipelineCache::make(device(), stored);
    check(cache != nullptr, "the driver made no cache of data behind the device's header");
    check(cache->isSeeded(), "data behind the device's own header was not handed over");
    const std::vector<std::byte> data = cache->data();
    check(data.size() >= header.size() && std::equal(header.begin(), header.end(), data.begin()),
          "a cache made from handed-over data is not a cache of the device");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    device();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::byte> bytes = std::as_bytes(std::span(data, size));
    if (bytes.empty()) {
        return 0;
    }
    const std::span<const std::byte> rest = bytes.subspan(1);
    if ((data[0] & 1) == 0) {
        checkProgram(rest);
        return 0;
    }
    if ((data[0] & 3) == 3) {
        checkHandOff(rest);
        return 0;
    }
    FuzzInput input(std::span(data + 1, size - 1));
    checkPipelineCache(input, rest);
    return 0;
}
