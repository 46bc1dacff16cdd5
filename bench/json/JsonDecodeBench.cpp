// Decoding of a 1.9 MB document of records like the stored ones: our decoder, and nlohmann's
// parser, whose SAX events build the same value type. A decoder of ours on that SAX interface
// would do at least the parser's work and add its own checks, so the second row is its floor.

#include "platform/json/Json.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

std::string recordsDocument()
{
    std::string text = "[";
    for (int index = 0; index < 12000; ++index) {
        text += index == 0 ? "" : ",";
        text += "{\"name\":\"Spieler \\u00e9 " + std::to_string(index) +
                "\",\"score\":" + std::to_string(index * 37) +
                ",\"ratio\":0.125,\"seed\":18446744073709551615,\"tags\":[\"ur\",\"kalah\"],"
                "\"position\":{\"x\":-3.5,\"y\":1e-3,\"won\":true,\"cube\":null}}";
    }
    return text + "]";
}

const std::string& document()
{
    static const std::string text = recordsDocument();
    return text;
}

template <class Decode> void decodeRecords(benchmark::State& state, Decode decode)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(decode(document()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(document().size()));
}

const auto ourDecoder = [](const std::string& text) {
    return platform::json::decode(text);
};
const auto nlohmannSaxParser = [](const std::string& text) {
    return nlohmann::ordered_json::parse(text);
};
BENCHMARK_CAPTURE(decodeRecords, ourDecoder, ourDecoder)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeRecords, nlohmannSaxParser, nlohmannSaxParser)
    ->Unit(benchmark::kMillisecond);

} // namespace
