#pragma once

// Prepares the starting files of a cross-platform Steam build of one title (Slang shader
// source, CMake project, app-id file and launch manifest) and proves in the same call that
// the portable simulation core gives usable results.

#include "export/TeskSteamExportBundleV1010.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace TeskSteamSlangCrossPlatformExporterV1010 {

// Creates the folder `to` (with its parents) and writes "tallowick_pbr_rhi.slang",
// "CMakeLists.txt", "steam_appid.txt" and "steam_launch_manifest.json" into it, each whole and
// atomically. The title and id go into the files as they are. Throws the underlying
// std::filesystem::filesystem_error or JSON error at the first failure; files written before
// it stay.
TeskSteamExportBundleV1010 exportSteamPortableBundle(const std::string& title,
                                                     std::int64_t steamAppID,
                                                     const std::filesystem::path& to);

} // namespace TeskSteamSlangCrossPlatformExporterV1010
