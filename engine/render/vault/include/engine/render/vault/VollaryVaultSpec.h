#pragma once

// What a game asks of the mesh vault: where its folder and archive are, which meshes to load
// and which of them keep their authored origin.

#include <set>
#include <string>
#include <vector>

struct VollaryVaultSpec {
    // Name of the vault folder inside the resource folders.
    std::string vaultSubfolderName;
    // File name of the packed asset archive inside the vault folder.
    std::string pakFilename;
    // An absolute folder used when the resource folders have no vault folder.
    std::string fallbackAbsoluteVaultPath;
    // The meshes to load, in order; each is the file stem + ".twmesh".
    std::vector<std::string> bespokeStems;
    // Stems that keep their authored origin instead of standing on the ground.
    std::set<std::string> centeredOriginStems;
    // Also load the three perimeter meshes of the golden vault pack.
    bool includeGoldenVaultPerimeterTrees = false;
};
