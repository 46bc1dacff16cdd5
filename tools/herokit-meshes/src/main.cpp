// herokit-meshes <folder>: models the six hero meshes of the kit and writes them as meshlet
// mesh files into the folder. The build runs it into the resource folder beside the
// application.

#include "HeroStems.h"

#include <exception>
#include <filesystem>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: herokit-meshes <output folder>\n";
        return 2;
    }
    try {
        herokit::meshes::writeHeroKit(std::filesystem::path(argv[1]));
    } catch (const std::exception& error) {
        std::cerr << "herokit-meshes: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
