#pragma once

// Lays out the Steam release material of the maker's four titles for Windows, the Steam Deck
// and macOS under one distribution root: per title the portable bundle, a minimal SPIR-V
// module, a VDF build script and a Steam Deck profile, and one root build driver script.

#include "export/TeskSteamMultiTitleDistReceiptV1095.h"

#include <filesystem>

namespace TeskSteamDeckCrossCompilerV1095 {

// Every file is written whole and atomically. Throws the underlying error at the first
// failure; what was written before it stays, later titles and the root script are skipped.
TeskSteamMultiTitleDistReceiptV1095
packageAllFourTitlesForSteamAndSteamDeck(const std::filesystem::path& to);

} // namespace TeskSteamDeckCrossCompilerV1095
