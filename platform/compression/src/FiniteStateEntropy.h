#pragma once

// Finite-state entropy coding (tANS) as LZFSE uses it. A table of N states (a power of two) is
// described by normalised symbol frequencies summing to at most N: each symbol owns a run of
// consecutive states as long as its frequency, in symbol order. Decoding a symbol in state s
// reads a few bits and moves to the next state; encoding walks the same transitions backwards.

#include "BitStreams.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace platform::compression::fse {

// The entries hold the masks of their bit counts ready, as computing them takes a variable
// shift on the decoders' critical path.
struct SymbolDecoderEntry {
    std::uint16_t nextStateBase = 0;
    std::uint8_t stateBits = 0;
    std::uint8_t symbol = 0;
    std::uint32_t stateMask = 0;
};

// An L, M or D symbol carries extra bits below its state bits; the value is its base plus them.
// Both are read at once.
struct ValueDecoderEntry {
    std::uint32_t valueBase = 0;
    std::uint32_t valueMask = 0;
    std::uint32_t totalMask = 0;
    std::uint16_t nextStateBase = 0;
    std::uint8_t totalBits = 0;
    std::uint8_t valueBits = 0;
};

// The bit count of the states that no symbol owns when the frequencies sum to less than N: more
// than a reader ever holds, so that reaching one fails as an exhausted payload does. Their masks
// are zero, so that unchecked reads lead back to state 0.
constexpr std::uint8_t unownedState = 0xff;

// Both fail when the frequencies sum to more than table.size() states.
bool buildSymbolDecoderTable(std::span<const std::uint16_t> frequencies,
                             std::span<SymbolDecoderEntry> table);
// A value table may be part of a larger one that starts firstState states earlier; its next
// states then index the larger table.
bool buildValueDecoderTable(std::span<const std::uint16_t> frequencies,
                            std::span<const std::uint8_t> extraBits,
                            std::span<const std::uint32_t> baseValues,
                            std::span<ValueDecoderEntry> table, std::uint32_t firstState = 0);

// How a decoding step checks its reads: each one, or, where the reader was known to hold
// enough bits for every owned state, only afterwards through BackwardBitReader::overran().
enum class ReadCheck { eachRead, afterwards };

template <ReadCheck check>
inline bool readBits(BackwardBitReader& reader, unsigned count, std::uint32_t mask,
                     std::uint32_t& bits)
{
    if constexpr (check == ReadCheck::eachRead) {
        return reader.read(count, mask, bits);
    } else {
        bits = reader.readUnchecked(count, mask);
        return true;
    }
}

// Decodes one symbol and moves state on; fails on an unowned state or an exhausted payload.
template <ReadCheck check = ReadCheck::eachRead>
inline bool decodeSymbol(std::span<const SymbolDecoderEntry> table, std::uint32_t& state,
                         BackwardBitReader& reader, std::uint8_t& symbol)
{
    const SymbolDecoderEntry& entry = table[state];
    std::uint32_t bits = 0;
    if (!readBits<check>(reader, entry.stateBits, entry.stateMask, bits)) {
        return false;
    }
    state = entry.nextStateBase + bits;
    symbol = entry.symbol;
    return true;
}

template <ReadCheck check = ReadCheck::eachRead>
inline bool decodeValue(std::span<const ValueDecoderEntry> table, std::uint32_t& state,
                        BackwardBitReader& reader, std::uint32_t& value)
{
    const ValueDecoderEntry& entry = table[state];
    std::uint32_t bits = 0;
    if (!readBits<check>(reader, entry.totalBits, entry.totalMask, bits)) {
        return false;
    }
    state = entry.nextStateBase + (bits >> entry.valueBits);
    value = entry.valueBase + (bits & entry.valueMask);
    return true;
}

// The encoding side of one table. The state an encoder holds is the decoder's state after the
// symbol; encoding writes the bits the decoder will read and yields the state before it.
class SymbolEncoder {
public:
    // Every symbol that is encoded must have a non-zero frequency.
    SymbolEncoder(std::span<const std::uint16_t> frequencies, std::uint32_t stateCount);

    void encode(std::uint32_t& state, std::size_t symbol, BitWriter& writer) const
    {
        const Entry& entry = m_entries[symbol];
        const std::uint32_t extendedState = state + m_stateCount;
        const unsigned bitCount = extendedState >= (std::uint32_t(entry.frequency) << entry.shift)
                                      ? entry.shift
                                      : entry.shift - 1u;
        writer.write(extendedState & ((std::uint32_t(1) << bitCount) - 1), bitCount);
        state = entry.firstState + (extendedState >> bitCount) - entry.frequency;
    }

private:
    struct Entry {
        std::uint16_t firstState = 0;
        std::uint16_t frequency = 0;
        std::uint8_t shift = 0;
    };
    std::vector<Entry> m_entries;
    std::uint32_t m_stateCount;
};

// What coding the counted symbols with these frequencies costs, close to what encoding them
// writes: each symbol log2(stateCount / frequency) bits.
double estimatedBits(std::span<const std::uint32_t> counts,
                     std::span<const std::uint16_t> frequencies, std::uint32_t stateCount);

// Scales occurrence counts to frequencies summing to exactly stateCount, keeping every symbol
// that occurs at one state or more; all zero when nothing occurs.
void normalizeFrequencies(std::span<const std::uint32_t> counts, std::uint32_t stateCount,
                          std::span<std::uint16_t> frequencies);

} // namespace platform::compression::fse
