// brimmoch-meshes <folder>: models the board-game box's meshes and writes them as meshlet
// mesh files into the folder. The build runs it into the application's vault folder.

#include "tools/brimmoch-meshes/MeshFileExport.h"

#include "tools/CommandLine.h"

#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    std::string folder;
    commandline::CommandLine commandLine(
        "brimmoch-meshes",
        "Models the board-game box's meshes and writes them as meshlet mesh files into FOLDER.");
    commandLine.operand("FOLDER", folder, "The folder to write the meshes into");
    if (const auto reading = commandLine.read(argc, argv, std::cout, std::cerr);
        reading != commandline::Reading::run) {
        return commandline::exitStatusOf(reading);
    }
    try {
        brimmoch::meshes::writeBrimmochVault(std::filesystem::path(folder));
    } catch (const std::exception& error) {
        std::cerr << "brimmoch-meshes: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
