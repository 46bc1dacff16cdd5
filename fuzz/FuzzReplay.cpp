// Replays stored inputs through a fuzz target without libFuzzer, so that the gcc build keeps
// every crash found once fixed and every seed readable. Each argument is a file or a folder
// whose regular files (in name order) each go once to LLVMFuzzerTestOneInput, after the empty
// input; a folder that does not exist is skipped. A crash or abort fails the run.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

std::vector<std::filesystem::path> inputsOf(const std::filesystem::path& argument)
{
    std::error_code error;
    if (!std::filesystem::is_directory(argument, error)) {
        if (std::filesystem::is_regular_file(argument, error)) {
            return {argument};
        }
        return {};
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(argument)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::uint8_t> readBytes(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// A heap copy of the exact size, as libFuzzer gives, so that overreads are caught wherever the
// heap is checked.
void runInput(const std::vector<std::uint8_t>& bytes)
{
    const auto copy = std::make_unique<std::uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), copy.get());
    LLVMFuzzerTestOneInput(copy.get(), bytes.size());
}

} // namespace

int main(int argc, char** argv)
{
    // Only the program name: an initializer that seeds an empty corpus folder named on its
    // command line must not write into the source tree.
    int initializerArgumentCount = 1;
    char** initializerArguments = argv;
    if (LLVMFuzzerInitialize) {
        LLVMFuzzerInitialize(&initializerArgumentCount, &initializerArguments);
    }

    runInput({});
    std::size_t replayed = 0;
    for (int index = 1; index < argc; ++index) {
        for (const std::filesystem::path& input : inputsOf(argv[index])) {
            // Named before the run, so that the input that crashes is the last line printed.
            std::printf("replay %s\n", input.c_str());
            std::fflush(stdout);
            runInput(readBytes(input));
            ++replayed;
        }
    }
    std::printf("replayed %zu inputs\n", replayed);
    return 0;
}
