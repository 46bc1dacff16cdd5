#pragma once

// Synthetic hero meshes for the tests: hand-made meshlet layouts, solid boxes standing on the
// ground, and a scratch resource folder that is removed with its contents.

#include "engine/render/vault/TwmsWriter.h"

#include "TemporaryFolder.h"

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>
#include <glm/vec3.hpp>

namespace herokit::testing {

// A version-2 layout of `vertexCount` vertices with the given heights (repeated when fewer)
// and one meshlet per (vertex offset, local indices) entry.
struct MeshletSpec {
    std::uint32_t vertexOffset = 0;
    std::vector<std::uint8_t> localIndices;
};
TwmsLayout handMadeLayout(std::uint32_t vertexCount, std::vector<float> heights,
                          std::vector<MeshletSpec> meshlets);

enum class Emission {
    lit,
    emissive,
};

// A box of the given size standing on y = 0, centred over the origin, in one colour.
TwmsLayout solidBox(glm::vec3 size, glm::vec3 color, Emission emission);

// A unique empty folder under the temporary folder, removed on destruction.
class ScratchFolder {
public:
    const std::filesystem::path& path() const { return m_folder.path(); }
    // Writes the layout as `name` in subfolder (created), returning the file's path.
    std::filesystem::path write(const TwmsLayout& layout, std::string_view name,
                                const std::filesystem::path& subfolder = {}) const;

private:
    TemporaryFolder m_folder;
};

} // namespace herokit::testing
