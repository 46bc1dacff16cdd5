// LZFSE encoding and decoding of every test vector and of a 64 MB mixed input made here:
// throughput in MB/s of content and the compression ratio (content size over stream size) of
// our streams and of the reference ones. Each decode also reports the floor of the machine it
// ran on, a plain memcpy of the same content size timed right after it, so that rates taken on
// a loaded machine can still be compared.

#include "platform/compression/Lzfse.h"

#include "BenchmarkArguments.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// When this is not a directory, loadVectors returns an empty list and main registers a skipping
// row in place of the vector rows.
const std::filesystem::path vectorFolder = std::filesystem::path(VOLLARY_LZFSE_VECTORS_DIR);

// 64 << 20 = 67,108,864 bytes.
constexpr std::size_t mixedInputSize = std::size_t(64) << 20;
// A fixed seed makes the mixed input the same bytes on every run, so rates and ratios can be
// compared between runs.
constexpr std::uint64_t mixedInputSeed = 0x6c7a667365u;

// Reads the whole file as bytes.
Bytes readBytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Counts decimal megabytes. For example, 1,000,000 bytes × 50 iterations in 0.5 s gives 100 MB/s.
double megabytesPerSecond(std::size_t size, std::int64_t iterations, double seconds)
{
    return double(size) * double(iterations) / 1e6 / seconds;
}

void setThroughput(benchmark::State& state, std::size_t contentSize)
{
    // kIsRate makes the library divide this total by the elapsed time. For example, 2 MB of
    // content × 100 iterations in 0.4 s is reported as 500 MB/s.
    state.counters["MB/s"] = benchmark::Counter(
        double(contentSize) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

// The same number of copies of the content as the decode made, timed by the clock.
double memcpyMegabytesPerSecond(const Bytes& content, Bytes& destination, std::int64_t iterations)
{
    const auto start = std::chrono::steady_clock::now();
    for (std::int64_t iteration = 0; iteration < iterations; ++iteration) {
        // The destination must hold at least content.size() bytes; decode sizes it that way.
        std::memcpy(destination.data(), content.data(), content.size());
        // These two calls keep the compiler from merging or dropping the repeated copies, which
        // would inflate the floor.
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return megabytesPerSecond(content.size(), iterations, elapsed.count());
}

// The reference stream exists only for test vectors. The own stream is built lazily, so the encode
// made inside ownStream is not part of any timed loop.
struct Input {
    std::string name;
    Bytes content;
    std::optional<Bytes> reference; // the independent encoder's stream, for the test vectors
    std::optional<Bytes> own;       // ours, made on first use

    const Bytes& ownStream()
    {
        if (!own) {
            own = platform::compression::lzfseEncode(content);
        }
        return *own;
    }
};

void encode(benchmark::State& state, const Input& input)
{
    // The ratio is taken from the last iteration's stream. For example, 1,000 content bytes in a
    // 250-byte stream gives a ratio of 4.
    std::size_t streamSize = 0;
    for (auto _ : state) {
        const Bytes stream = platform::compression::lzfseEncode(input.content);
        streamSize = stream.size();
        benchmark::DoNotOptimize(stream.data());
    }
    setThroughput(state, input.content.size());
    state.counters["ratio"] = double(input.content.size()) / double(streamSize);
    if (input.reference) {
        state.counters["reference ratio"] =
            double(input.content.size()) / double(input.reference->size());
    }
}

void decode(benchmark::State& state, const Bytes& content, const Bytes& stream)
{
    // The destination is allocated once, outside the loop, and each iteration decodes over it.
    Bytes destination(content.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::compression::lzfseDecodeBuffer(destination, stream));
    }
    // This check has to come before the memcpy floor, because the floor copies the content into
    // the same buffer and would make a bad decode look right. On a mismatch the row is flagged,
    // but its counters are still set.
    if (destination != content) {
        state.SkipWithError("the stream does not decode to its content");
    }
    setThroughput(state, content.size());
    state.counters["memcpy MB/s"] =
        memcpyMegabytesPerSecond(content, destination, state.iterations());
    state.counters["ratio"] = double(content.size()) / double(stream.size());
}

std::vector<Input> loadVectors()
{
    std::vector<Input> vectors;
    if (!std::filesystem::is_directory(vectorFolder)) {
        return vectors;
    }
    // Each .lzfse stream is paired with the .bin of the same stem, and that stem becomes the row
    // name.
    for (const auto& entry : std::filesystem::directory_iterator(vectorFolder)) {
        if (entry.path().extension() == ".lzfse") {
            std::filesystem::path content = entry.path();
            content.replace_extension(".bin");
            vectors.push_back({entry.path().stem().string(), readBytes(content),
                               readBytes(entry.path()), std::nullopt});
        }
    }
    // The directory order is unspecified, so sorting by name keeps the rows in the same order from
    // run to run.
    std::sort(vectors.begin(), vectors.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    return vectors;
}

// The segments of the mixed input, each a few hundred kilobytes to two megabytes of one kind.
enum class SegmentKind { text, mesh, zeros, random };

void appendText(Bytes& output, std::size_t size, std::mt19937_64& random)
{
    static constexpr std::array<std::string_view, 24> words = {
        "the",     "board",    "dice", "checker", "point", "bar",    "doubling", "cube",
        "rosette", "pit",      "seed", "store",   "turn",  "player", "moves",    "from",
        "to",      "captures", "and",  "bears",   "off",   "gammon", "sows",     "across"};
    const std::size_t end = output.size() + size;
    while (output.size() < end) {
        // Skewed towards the first words, as natural text is.
        const std::size_t index = random() % (1 + random() % words.size());
        output.insert(output.end(), words[index].begin(), words[index].end());
        const std::uint64_t roll = random() % 64;
        // Out of 64 rolls, 1 ends a sentence, 3 add a comma, and 60 add a space. A roll of 1 also
        // adds a number.
        const std::string_view separator = roll == 0 ? ".\n" : roll < 4 ? ", " : " ";
        output.insert(output.end(), separator.begin(), separator.end());
        if (roll == 1) {
            const std::string number = std::to_string(random() % 10000);
            output.insert(output.end(), number.begin(), number.end());
            output.push_back(' ');
        }
    }
    // The last word usually overshoots, so the segment is cut back to exactly `size` bytes.
    output.resize(end);
}

template <typename Value> void appendValue(Bytes& output, Value value)
{
    std::array<std::uint8_t, sizeof(Value)> bytes;
    // The bytes are copied in native byte order.
    std::memcpy(bytes.data(), &value, sizeof(Value));
    output.insert(output.end(), bytes.begin(), bytes.end());
}

// A height-field grid: vertices of position, normal and texture coordinates, then the triangle
// indices, as a mesh file lays them out.
void appendMesh(Bytes& output, std::size_t size, std::mt19937_64& random)
{
    const std::size_t end = output.size() + size;
    std::uniform_real_distribution<float> noise(-0.001f, 0.001f);
    const std::uint32_t side = 64;
    // Each grid pass writes 64 × 64 vertices × 8 floats × 4 bytes = 131,072 bytes, then 63 × 63
    // squares × 6 indices × 4 bytes = 95,256 bytes. Passes repeat until the size is reached, and
    // the resize cuts the last pass short.
    while (output.size() < end) {
        for (std::uint32_t row = 0; row < side; ++row) {
            for (std::uint32_t column = 0; column < side; ++column) {
                const float x = float(column) * 0.125f;
                const float z = float(row) * 0.125f;
                const float height = std::sin(x) * std::cos(z) + noise(random);
                for (const float value :
                     {x, height, z, 0.0f, 1.0f, 0.0f, float(column) / side, float(row) / side}) {
                    appendValue(output, value);
                }
            }
        }
        for (std::uint32_t row = 0; row + 1 < side; ++row) {
            for (std::uint32_t column = 0; column + 1 < side; ++column) {
                const std::uint32_t corner = row * side + column;
                // These are two triangles per grid square, sharing its diagonal.
                for (const std::uint32_t index : {corner, corner + side, corner + 1, corner + 1,
                                                  corner + side, corner + side + 1}) {
                    appendValue(output, index);
                }
            }
        }
    }
    output.resize(end);
}

Bytes mixedInput()
{
    std::mt19937_64 random(mixedInputSeed);
    // Weights of text, mesh, zeros and random segments.
    std::discrete_distribution<int> kinds({4, 3, 1, 2});
    std::uniform_int_distribution<std::size_t> sizes(256 << 10, 2 << 20);
    Bytes input;
    input.reserve(mixedInputSize + (2 << 20));
    while (input.size() < mixedInputSize) {
        // The final segment is clipped, so the input ends at exactly mixedInputSize.
        const std::size_t size = std::min(sizes(random), mixedInputSize - input.size());
        switch (SegmentKind(kinds(random))) {
        case SegmentKind::text:
            appendText(input, size, random);
            break;
        case SegmentKind::mesh:
            appendMesh(input, size, random);
            break;
        case SegmentKind::zeros:
            input.resize(input.size() + size, 0);
            break;
        case SegmentKind::random:
            for (std::size_t index = 0; index < size; ++index) {
                input.push_back(std::uint8_t(random()));
            }
            break;
        }
    }
    return input;
}

} // namespace

int main(int argc, char** argv)
{
    if (const std::optional<int> stop = readBenchmarkArguments(&argc, argv)) {
        return *stop;
    }
    std::vector<Input> inputs = loadVectors();
    if (inputs.empty()) {
        // The string is static, so the pointer from c_str() stays valid when the skipping row runs
        // later. The mixed input is still benchmarked.
        static const std::string reason = "no test vectors in " + vectorFolder.string();
        benchmark::RegisterBenchmark(
            "lzfse", [](benchmark::State& state) { state.SkipWithError(reason.c_str()); });
    }
    // This must be the last push_back. A later one could reallocate the vector and leave the
    // captured references dangling.
    inputs.push_back({"mixed-64m", mixedInput(), std::nullopt, std::nullopt});
    // The benchmarks refer to the inputs, which stay in place from here on.
    for (Input& input : inputs) {
        benchmark::RegisterBenchmark(("encode/" + input.name).c_str(),
                                     [&input](benchmark::State& state) { encode(state, input); })
            ->Unit(benchmark::kMicrosecond);
    }
    for (Input& input : inputs) {
        // The reference stream, and our own.
        if (input.reference) {
            benchmark::RegisterBenchmark(("decode/" + input.name).c_str(),
                                         [&input](benchmark::State& state) {
                                             decode(state, input.content, *input.reference);
                                         })
                ->Unit(benchmark::kMicrosecond);
        }
        // Every input gets this row, including the mixed input, which has no reference stream.
        benchmark::RegisterBenchmark(
            ("decode-own/" + input.name).c_str(),
            [&input](benchmark::State& state) { decode(state, input.content, input.ownStream()); })
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
