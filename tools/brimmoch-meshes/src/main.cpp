// brimmoch-meshes <folder>: models the board-game box's meshes and writes them as meshlet
// mesh files into the folder. The build runs it into the application's vault folder.

#include "tools/brimmoch-meshes/MeshFileExport.h"

#include <exception>
#include <filesystem>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: brimmoch-meshes <output folder>\n";
        return 2;
    }
    try {
        brimmoch::meshes::writeBrimmochVault(std::filesystem::path(argv[1]));
    } catch (const std::exception& error) {
        std::cerr << "brimmoch-meshes: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
