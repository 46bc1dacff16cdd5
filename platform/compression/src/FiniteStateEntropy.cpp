/*
 * Builds the tANS tables from normalised frequencies and chooses those frequencies. One walk,
 * forEachOwnedState, gives each symbol its run of states and each state its bit count and
 * next-state base. The two decoder-table builders store what that walk visits. SymbolEncoder takes
 * the same run starts and shifts, so its steps reverse the decoder's. normalizeFrequencies turns
 * counts into frequencies, and estimatedBits prices them, both using cached base-2 logarithms.
 */
#include "FiniteStateEntropy.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace platform::compression::fse {

namespace {

// The shift k with N <= frequency << k < 2N. A symbol's states read k bits for the lower part
// of its run and k - 1 for the rest, so that together they reach every state once.
unsigned shiftFor(std::uint32_t frequency, std::uint32_t stateCount)
{
    // The difference of leading zeros is the difference of bit widths. For example, frequency 3
    // with 16 states gives 30 - 27 = 3, and 3 << 3 = 24 lies in [16, 32). A frequency equal to the
    // state count gives 0.
    return unsigned(std::countl_zero(frequency) - std::countl_zero(stateCount));
}

// log2 of every frequency a table can hold and one more, computed once: the normalisation
// weighs each state it moves by such logarithms, a few hundred symbols at a time.
constexpr std::size_t largestStateCount = 1024;

double log2Of(std::uint32_t value)
{
    // Built once, on first call. Index 0 stays 0, and the extra entry covers frequency + 1 when a
    // frequency equals the largest state count.
    static const std::array<double, largestStateCount + 2> table = [] {
        std::array<double, largestStateCount + 2> logarithms{};
        for (std::size_t index = 1; index < logarithms.size(); ++index) {
            logarithms[index] = std::log2(double(index));
        }
        return logarithms;
    }();
    return value < table.size() ? table[value] : std::log2(double(value));
}

std::uint32_t maskOf(unsigned bitCount)
{
    // The shift is done in 64 bits so that a count of 32 still gives all ones; a count of 0 gives
    // 0.
    return std::uint32_t((std::uint64_t(1) << bitCount) - 1);
}

// Calls visit(state, stateBits, nextStateBase, symbol) for every owned state.
template <typename Visit>
bool forEachOwnedState(std::span<const std::uint16_t> frequencies, std::uint32_t stateCount,
                       Visit&& visit)
{
    std::uint32_t state = 0;
    for (std::size_t symbol = 0; symbol < frequencies.size(); ++symbol) {
        const std::uint32_t frequency = frequencies[symbol];
        if (frequency == 0) {
            continue;
        }
        // A run reaching past the last state means the frequencies sum beyond the table. The
        // entries visited so far stay written.
        if (frequency > stateCount - state) {
            return false;
        }
        const unsigned shift = shiftFor(frequency, stateCount);
        // The first longRun states of a run read shift bits and the rest read one fewer. With 16
        // states and frequency 3, shift is 3 and longRun is 4 - 3 = 1. Index 0 reads 3 bits from
        // base 24 - 16 = 8, covering states 8 to 15. Index 1 reads 2 bits from base 0, covering 0
        // to 3, and index 2 from base 4, covering 4 to 7: every state once.
        const std::uint32_t longRun = ((2 * stateCount) >> shift) - frequency;
        for (std::uint32_t index = 0; index < frequency; ++index, ++state) {
            if (index < longRun) {
                visit(state, shift, ((frequency + index) << shift) - stateCount, symbol);
            } else {
                visit(state, shift - 1, (index - longRun) << (shift - 1), symbol);
            }
        }
    }
    return true;
}

} // namespace

bool buildSymbolDecoderTable(std::span<const std::uint16_t> frequencies,
                             std::span<SymbolDecoderEntry> table)
{
    // The prefill leaves states past the frequencies' sum with the unowned bit count and a zero
    // mask.
    std::fill(table.begin(), table.end(), SymbolDecoderEntry{0, unownedState, 0, 0});
    return forEachOwnedState(frequencies, std::uint32_t(table.size()),
                             [&](std::uint32_t state, unsigned stateBits,
                                 std::uint32_t nextStateBase, std::size_t symbol) {
                                 table[state] = {std::uint16_t(nextStateBase),
                                                 std::uint8_t(stateBits), std::uint8_t(symbol),
                                                 maskOf(stateBits)};
                             });
}

bool buildValueDecoderTable(std::span<const std::uint16_t> frequencies,
                            std::span<const std::uint8_t> extraBits,
                            std::span<const std::uint32_t> baseValues,
                            std::span<ValueDecoderEntry> table, std::uint32_t firstState)
{
    std::fill(table.begin(), table.end(), ValueDecoderEntry{0, 0, 0, 0, unownedState, 0});
    return forEachOwnedState(
        frequencies, std::uint32_t(table.size()),
        [&](std::uint32_t state, unsigned stateBits, std::uint32_t nextStateBase,
            std::size_t symbol) {
            // State bits sit above the extra bits in one read, so decodeValue shifts off valueBits
            // for the state and masks them for the value.
            const unsigned totalBits = stateBits + extraBits[symbol];
            table[state] = {baseValues[symbol],      maskOf(extraBits[symbol]),
                            maskOf(totalBits),       std::uint16_t(firstState + nextStateBase),
                            std::uint8_t(totalBits), extraBits[symbol]};
        });
}

SymbolEncoder::SymbolEncoder(std::span<const std::uint16_t> frequencies, std::uint32_t stateCount)
    : m_entries(frequencies.size())
    , m_stateCount(stateCount)
{
    // Runs start in the same symbol order as forEachOwnedState. Symbols of frequency 0 keep a zero
    // entry.
    std::uint32_t firstState = 0;
    for (std::size_t symbol = 0; symbol < frequencies.size(); ++symbol) {
        const std::uint32_t frequency = frequencies[symbol];
        if (frequency == 0) {
            continue;
        }
        m_entries[symbol] = {std::uint16_t(firstState), std::uint16_t(frequency),
                             std::uint8_t(shiftFor(frequency, stateCount))};
        firstState += frequency;
    }
}

double estimatedBits(std::span<const std::uint32_t> counts,
                     std::span<const std::uint16_t> frequencies, std::uint32_t stateCount)
{
    double bits = 0;
    for (std::size_t symbol = 0; symbol < counts.size(); ++symbol) {
        if (counts[symbol] != 0) {
            // For example, 10 occurrences at frequency 4 of 16 states cost 10 * (4 - 2) = 20 bits.
            bits += counts[symbol] * (log2Of(stateCount) - log2Of(frequencies[symbol]));
        }
    }
    return bits;
}

void normalizeFrequencies(std::span<const std::uint32_t> counts, std::uint32_t stateCount,
                          std::span<std::uint16_t> frequencies)
{
    std::uint64_t total = 0;
    for (const std::uint32_t count : counts) {
        total += count;
    }
    std::int64_t assigned = 0;
    for (std::size_t symbol = 0; symbol < counts.size(); ++symbol) {
        std::uint64_t frequency = 0;
        if (counts[symbol] != 0) {
            // Rounded to nearest, at least one state.
            frequency = (2 * std::uint64_t(counts[symbol]) * stateCount + total) / (2 * total);
            frequency = std::max<std::uint64_t>(frequency, 1);
        }
        frequencies[symbol] = std::uint16_t(frequency);
        assigned += std::int64_t(frequency);
    }
    if (total == 0) {
        return;
    }
    // Rounding leaves the sum a little off; each correction goes where it costs the fewest
    // coded bits, a state being worth count * log2(f / (f - 1)) bits to its symbol.
    while (assigned < std::int64_t(stateCount)) {
        std::size_t best = 0;
        double bestGain = -1;
        for (std::size_t symbol = 0; symbol < counts.size(); ++symbol) {
            if (frequencies[symbol] == 0) {
                continue;
            }
            const std::uint32_t frequency = frequencies[symbol];
            const double gain = counts[symbol] * (log2Of(frequency + 1) - log2Of(frequency));
            if (gain > bestGain) {
                bestGain = gain;
                best = symbol;
            }
        }
        ++frequencies[best];
        ++assigned;
    }
    // Takes states back where they cost least, never below one state, so each occurring symbol
    // stays codable. The example above takes the third symbol from 16 down to 14, giving {1, 1,
    // 14}.
    while (assigned > std::int64_t(stateCount)) {
        std::size_t best = 0;
        double bestLoss = std::numeric_limits<double>::infinity();
        for (std::size_t symbol = 0; symbol < counts.size(); ++symbol) {
            if (frequencies[symbol] <= 1) {
                continue;
            }
            const std::uint32_t frequency = frequencies[symbol];
            const double loss = counts[symbol] * (log2Of(frequency) - log2Of(frequency - 1));
            if (loss < bestLoss) {
                bestLoss = loss;
                best = symbol;
            }
        }
        --frequencies[best];
        --assigned;
    }
}

} // namespace platform::compression::fse
