#pragma once

// Writing the realism reports: folders created on demand, PNG and JSON files replaced
// atomically, every failure absorbed, since a report that cannot be stored changes no verdict.

#include "platform/json/Json.h"
#include "platform/image/RGBA8Image.h"

#include <filesystem>

namespace RealismQAFiles {

void createFolder(const std::filesystem::path& folder);
void writePNG(const std::filesystem::path& file, const platform::image::RGBA8Image& image);
// Pretty-printed with sorted keys; nothing is written for a value without JSON text.
void writeJSON(const std::filesystem::path& file, const platform::json::Value& value);

} // namespace RealismQAFiles
