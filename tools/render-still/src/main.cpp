/*
 * Hands the arguments after the program name to render-still and returns its status.
 */
#include "RenderStillCommand.h"

#include <iostream>
#include <string_view>
#include <vector>

int main(int argc, char** argv)
{
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    return runRenderStill(arguments, std::cout, std::cerr);
}
