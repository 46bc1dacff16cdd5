#include "SequenceFinder.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace compression = platform::compression;

using Bytes = std::vector<std::uint8_t>;

namespace {

struct Sequence {
    std::size_t literalCount;
    std::uint32_t matchLength;
    std::uint32_t distance;

    bool operator==(const Sequence&) const = default;
};

class RecordingSink final : public compression::SequenceSink {
public:
    void sequence(std::size_t literalCount, std::uint32_t matchLength,
                  std::uint32_t distance) override
    {
        sequences.push_back({literalCount, matchLength, distance});
    }

    std::vector<Sequence> sequences;
};

// The bytes the sequences stand for, taking literals from source; empty when a match reaches
// before the start or a literal run past the end.
Bytes rebuilt(const std::vector<Sequence>& sequences, const Bytes& source)
{
    Bytes bytes;
    for (const Sequence& sequence : sequences) {
        if (bytes.size() + sequence.literalCount > source.size() ||
            sequence.distance > bytes.size() + sequence.literalCount) {
            return {};
        }
        bytes.insert(bytes.end(), source.begin() + std::ptrdiff_t(bytes.size()),
                     source.begin() + std::ptrdiff_t(bytes.size() + sequence.literalCount));
        if (sequence.matchLength > 0 && sequence.distance == 0) {
            return {};
        }
        for (std::uint32_t index = 0; index < sequence.matchLength; ++index) {
            bytes.push_back(bytes[bytes.size() - sequence.distance]);
        }
    }
    return bytes;
}

// Phrases repeated with a byte changed here and there: matches of every length and distance.
Bytes phrases(std::size_t size, std::uint32_t seed)
{
    std::mt19937 random(seed);
    const std::vector<std::string> phrases = {"the rosette gives another throw; ",
                                              "seeds sown into the store ",
                                              "a doubled cube on the bar, "};
    Bytes bytes;
    while (bytes.size() < size) {
        const std::string& phrase = phrases[random() % phrases.size()];
        bytes.insert(bytes.end(), phrase.begin(), phrase.end());
        if (random() % 4 == 0) {
            bytes[bytes.size() - 1 - random() % phrase.size()] = std::uint8_t(random());
        }
    }
    bytes.resize(size);
    return bytes;
}

std::vector<Sequence> sequencesOf(const Bytes& source, const compression::SequenceSearch& search,
                                  compression::MatchTable& table)
{
    RecordingSink sink;
    compression::findSequences(source, search, sink, table);
    return sink.sequences;
}

} // namespace

// A table carried from source to source must find exactly what a fresh one finds: nothing of an
// earlier source (here the same bytes, so its stale positions share every prefix) and nothing
// lost when the stamps are shifted down, in the middle of a source or at its start.
TEST(SequenceFinder, ReusedTableFindsWhatAFreshOneFinds)
{
    const compression::SequenceSearch lzfseSearch{262143, 14, 40};
    const compression::SequenceSearch lzvnSearch{65535, 12, 40};
    const Bytes text = phrases(60000, 1);
    const Bytes shortText(text.begin(), text.begin() + 3000);
    const Bytes otherText = phrases(50000, 2);
    struct Case {
        const char* what;
        std::uint64_t firstStamp;
    };
    const std::uint64_t limit = compression::MatchTable::stampLimit;
    for (const Case& example :
         {Case{"from the first stamp", 1}, Case{"shifting in the first source", limit - 20000},
          Case{"shifting in a later source", limit - 70000},
          Case{"shifting at the start", limit}}) {
        compression::MatchTable table(example.firstStamp);
        for (const auto& [source, search] :
             {std::pair{&text, &lzfseSearch}, std::pair{&text, &lzfseSearch},
              std::pair{&shortText, &lzvnSearch}, std::pair{&otherText, &lzfseSearch},
              std::pair{&text, &lzvnSearch}}) {
            compression::MatchTable fresh;
            const std::vector<Sequence> expected = sequencesOf(*source, *search, fresh);
            const std::vector<Sequence> found = sequencesOf(*source, *search, table);
            ASSERT_EQ(rebuilt(found, *source), *source) << example.what;
            EXPECT_EQ(found, expected) << example.what << ", source of " << source->size();
        }
    }
}
