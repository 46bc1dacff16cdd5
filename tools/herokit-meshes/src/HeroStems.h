#pragma once

// The six hero meshes of the kit, modelled from parts, each standing on y = 0 and about two
// units across, and their writing as meshlet mesh files.

#include "HeroModel.h"

#include <filesystem>
#include <string_view>

namespace herokit::meshes {

// The model of a canonical hero file name; throws std::invalid_argument for another name.
HeroModel modelHero(std::string_view filename);

// Writes the six canonical files into folder (created), each replaced atomically.
void writeHeroKit(const std::filesystem::path& folder);

} // namespace herokit::meshes
