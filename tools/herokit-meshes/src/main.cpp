// herokit-meshes <folder>: models the six hero meshes of the kit and writes them as meshlet
// mesh files into the folder. The build runs it into the resource folder beside the
// application.

#include "HeroStems.h"

#include "tools/CommandLine.h"

#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    std::string folder;
    commandline::CommandLine commandLine(
        "herokit-meshes",
        "Models the six hero meshes of the kit and writes them as meshlet mesh files into FOLDER.");
    commandLine.operand("FOLDER", folder, "The folder to write the meshes into");
    if (const auto reading = commandLine.read(argc, argv, std::cout, std::cerr);
        reading != commandline::Reading::run) {
        return commandline::exitStatusOf(reading);
    }
    try {
        herokit::meshes::writeHeroKit(std::filesystem::path(folder));
    } catch (const std::exception& error) {
        std::cerr << "herokit-meshes: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
