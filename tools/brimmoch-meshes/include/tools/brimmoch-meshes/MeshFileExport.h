#pragma once

// Turning modelled meshes into version-2 meshlet mesh files.

#include "tools/brimmoch-meshes/Mesh.h"

#include "engine/render/vault/TwmsWriter.h"

#include <filesystem>

namespace brimmoch::meshes {

// The mesh cut into meshlets. Throws std::invalid_argument for an empty mesh or a triangle
// whose vertices lie more than 256 apart in the vertex list.
TwmsLayout meshletLayout(const Mesh& mesh);

// Models every stem and writes stem + ".twmesh" into `folder`, creating it; each file is
// replaced atomically. Throws std::filesystem::filesystem_error or std::invalid_argument.
void writeBrimmochVault(const std::filesystem::path& folder);

} // namespace brimmoch::meshes
