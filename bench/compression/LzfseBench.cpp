// LZFSE encoding and decoding of every test vector: throughput in MB/s of content and the
// compression ratio (content size over stream size) of our streams and of the reference ones.

#include "platform/compression/Lzfse.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::filesystem::path vectorFolder =
    std::filesystem::path(VOLLARY_LZFSE_VECTORS_DIR);

Bytes readBytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void setThroughput(benchmark::State& state, std::size_t contentSize)
{
    state.counters["MB/s"] = benchmark::Counter(
        double(contentSize) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void encode(benchmark::State& state, const Bytes& content, const Bytes& reference)
{
    std::size_t streamSize = 0;
    for (auto _ : state) {
        const Bytes stream = platform::compression::lzfseEncode(content);
        streamSize = stream.size();
        benchmark::DoNotOptimize(stream.data());
    }
    setThroughput(state, content.size());
    state.counters["ratio"] = double(content.size()) / double(streamSize);
    state.counters["reference ratio"] = double(content.size()) / double(reference.size());
}

void decode(benchmark::State& state, const Bytes& content, const Bytes& stream)
{
    Bytes destination(content.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::compression::lzfseDecodeBuffer(destination, stream));
    }
    if (destination != content) {
        state.SkipWithError("the stream does not decode to the vector's content");
    }
    setThroughput(state, content.size());
    state.counters["ratio"] = double(content.size()) / double(stream.size());
}

struct TestVector {
    std::string name;
    Bytes content;
    Bytes reference;
};

std::vector<TestVector> loadVectors()
{
    std::vector<TestVector> vectors;
    if (!std::filesystem::is_directory(vectorFolder)) {
        return vectors;
    }
    for (const auto& entry : std::filesystem::directory_iterator(vectorFolder)) {
        if (entry.path().extension() == ".lzfse") {
            std::filesystem::path content = entry.path();
            content.replace_extension(".bin");
            vectors.push_back(
                {entry.path().stem().string(), readBytes(content), readBytes(entry.path())});
        }
    }
    std::sort(vectors.begin(), vectors.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    return vectors;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const std::vector<TestVector> vectors = loadVectors();
    if (vectors.empty()) {
        static const std::string reason = "no test vectors in " + vectorFolder.string();
        benchmark::RegisterBenchmark(
            "lzfse", [](benchmark::State& state) { state.SkipWithError(reason.c_str()); });
    }
    for (const TestVector& vector : vectors) {
        benchmark::RegisterBenchmark(("encode/" + vector.name).c_str(), encode, vector.content,
                                     vector.reference);
    }
    for (const TestVector& vector : vectors) {
        // The reference stream, and our own.
        benchmark::RegisterBenchmark(("decode/" + vector.name).c_str(), decode, vector.content,
                                     vector.reference);
        benchmark::RegisterBenchmark(("decode-own/" + vector.name).c_str(), decode, vector.content,
                                     platform::compression::lzfseEncode(vector.content));
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
