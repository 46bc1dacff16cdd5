/*
 * Gathers the helpers the export tests share: reading a file whole, capturing a command's standard
 * output through popen, and splitting text into lines.
 */
#pragma once

// A temporary folder for one test with a helper that writes a file (and its folders) below it.

#include "TemporaryFolder.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

class ScratchFolder : public TemporaryFolder {
public:
    void write(const std::filesystem::path& relativePath, std::string_view text) const
    {
        const std::filesystem::path target = path() / relativePath;
        // Parents are created first so a nested path can be written in one call, and binary mode
        // keeps the bytes as given.
        std::filesystem::create_directories(target.parent_path());
        std::ofstream file(target, std::ios::binary);
        file << text;
    }
};

inline std::string readText(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// What a command prints on its standard output.
inline std::string outputOf(const std::string& command)
{
    // Reads 4096-byte chunks until fread returns zero; the exit status is discarded, and a failed
    // popen yields an empty string.
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (const std::size_t length = std::fread(buffer, 1, sizeof buffer, pipe)) {
            output.append(buffer, length);
        }
        ::pclose(pipe);
    }
    return output;
}

inline std::vector<std::string> splitLines(const std::string& text)
{
    // Splits on newline only and keeps a final empty piece: "a\nb" gives {"a","b"}, "a\n" gives
    // {"a",""}, and "" gives {""}.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) {
            return lines;
        }
        start = end + 1;
    }
}
