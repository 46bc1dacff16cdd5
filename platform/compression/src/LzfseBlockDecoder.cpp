/*
 * Decodes one block by building the literal table and the combined L, M, D table from the header's
 * frequencies, then decoding every literal into m_literals before any triple is read. Triples are
 * then decoded in batches of up to triplesPerBatch into m_batch, each checked against its distance
 * as it is decoded, and each batch is copied out either wide or exactly. Literals and triples are
 * both decoded in two phases: unchecked whole-word refills while the reader says enough remain,
 * then a phase that checks each read. The literal cursor and the triple decoder's states and
 * distance carry over from one batch to the next.
 */
#include "LzfseBlockDecoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace platform::compression {

namespace {

// The most bits one value can read: the table's state bits (bit_width - 1, the log2 of a
// power-of-two state count) plus the largest extra bits of any symbol. For example, a 64-state
// table with extra bits up to 8 gives 6 + 8 = 14.
template <std::size_t count>
constexpr unsigned mostBitsOf(std::uint32_t stateCount,
                              const std::array<std::uint8_t, count>& extra)
{
    return unsigned(std::bit_width(stateCount) - 1) + *std::max_element(extra.begin(), extra.end());
}

// The most bits that one group of literals and one triple read: states with a frequency of one
// read all their table's bits. A word refill leaves at least 56, so after one the reads of a
// group or triple run out only at an unowned state.
constexpr unsigned mostLiteralGroupBits =
    format::literalStreamCount * unsigned(std::bit_width(format::literalStateCount) - 1);
// A triple reads one L, one M and one D value, so its worst case is the sum of the three.
constexpr unsigned mostTripleBits = mostBitsOf(format::lStateCount, format::lExtraBits) +
                                    mostBitsOf(format::mStateCount, format::mExtraBits) +
                                    mostBitsOf(format::dStateCount, format::dExtraBits);
// The unchecked phases rely on one word refill covering a whole group or triple; this stops the
// build if that could fail.
static_assert(mostLiteralGroupBits <= 56 && mostTripleBits <= 56);

} // namespace

BlockResult LzfseBlockDecoder::decode(const LzfseBlockHeader& header,
                                      std::span<const std::uint8_t> literalPayload,
                                      std::span<const std::uint8_t> lmdPayload,
                                      OutputWindow& output)
{
    // The && chain stops at the first table that cannot be built. The M and D tables go into their
    // slices of m_lmdTable and are also given where their slice starts.
    const bool tablesBuilt =
        fse::buildSymbolDecoderTable(header.literalFrequencies, m_literalTable) &&
        fse::buildValueDecoderTable(header.lFrequencies, format::lExtraBits, format::lBaseValue,
                                    std::span(m_lmdTable).first(firstMState)) &&
        fse::buildValueDecoderTable(header.mFrequencies, format::mExtraBits, format::mBaseValue,
                                    std::span(m_lmdTable).subspan(firstMState, format::mStateCount),
                                    firstMState) &&
        fse::buildValueDecoderTable(header.dFrequencies, format::dExtraBits, format::dBaseValue,
                                    std::span(m_lmdTable).subspan(firstDState), firstDState);
    // All literals are decoded first, because triples only consume them through a cursor into
    // m_literals.
    if (!tablesBuilt || !decodeLiterals(header, literalPayload)) {
        return BlockResult::failed;
    }
    return decodeTriples(header, lmdPayload, output);
}

bool LzfseBlockDecoder::decodeLiterals(const LzfseBlockHeader& header,
                                       std::span<const std::uint8_t> payload)
{
    LiteralDecoder decoder;
    if (!decoder.reader.start(payload, header.literalBits)) {
        return false;
    }
    // The header's states start the four interleaved streams.
    std::copy(header.literalStates.begin(), header.literalStates.end(), decoder.states.begin());
    std::uint32_t index = 0;
    // The unchecked pass stops where refills run short, leaving index there. The checked pass then
    // decodes the rest and does nothing if none is left.
    return appendLiterals<fse::ReadCheck::afterwards>(decoder, header.literalCount, index) &&
           appendLiterals<fse::ReadCheck::eachRead>(decoder, header.literalCount, index);
}

template <fse::ReadCheck check>
bool LzfseBlockDecoder::appendLiterals(LiteralDecoder& decoder, std::uint32_t literalCount,
                                       std::uint32_t& index)
{
    // Whole groups of four are coded; literalCount is at most literalsPerBlock, a multiple of
    // four, so the last group fits too.
    std::uint32_t end = literalCount;
    if constexpr (check == fse::ReadCheck::afterwards) {
        const std::size_t refills = decoder.reader.wordRefillsLeft();
        // For example, with index 0, literalCount 12 and two refills left, groups is 3, so end
        // becomes 8. The checked pass then decodes literals 8 to 11.
        const std::uint32_t groups =
            (literalCount - index + format::literalStreamCount - 1) / format::literalStreamCount;
        if (groups > refills) {
            end = index + std::uint32_t(refills) * format::literalStreamCount;
        }
    }
    for (; index < end; index += format::literalStreamCount) {
        if constexpr (check == fse::ReadCheck::afterwards) {
            decoder.reader.refillWord();
        } else {
            decoder.reader.refill();
        }
        // Stored at once: single bytes stored one by one could alias everything.
        std::array<std::uint8_t, format::literalStreamCount> group;
#pragma GCC unroll 4
        for (std::uint32_t stream = 0; stream < format::literalStreamCount; ++stream) {
            // One invalid symbol fails the whole literal decode.
            if (!fse::decodeSymbol<check>(m_literalTable, decoder.states[stream], decoder.reader,
                                          group[stream])) {
                return false;
            }
        }
        // Reads in the unchecked phase are not checked one by one, so an overrun past the payload
        // is caught here, once per group.
        if (decoder.reader.overran()) {
            return false;
        }
        // Only a group whose four symbols decoded without overrun reaches m_literals.
        std::memcpy(m_literals.data() + index, group.data(), group.size());
    }
    return true;
}

BlockResult LzfseBlockDecoder::decodeTriples(const LzfseBlockHeader& header,
                                             std::span<const std::uint8_t> payload,
                                             OutputWindow& output)
{
    // No distance yet: a first D of zero has nothing to repeat.
    TripleDecoder decoder{
        {}, header.lState, firstMState + header.mState, firstDState + header.dState, 0};
    if (!decoder.reader.start(payload, header.lmdBits)) {
        return BlockResult::failed;
    }
    // blockEnd is computed in 64 bits, so the output position plus rawByteCount cannot wrap.
    const std::uint64_t blockEnd = std::uint64_t(output.position()) + header.rawByteCount;
    std::uint32_t literalCursor = 0;
    for (std::uint32_t decoded = 0; decoded < header.matchCount;) {
        const std::uint32_t wanted = std::min(triplesPerBatch, header.matchCount - decoded);
        const Batch batch = decodeBatch(decoder, wanted, output.position());
        // Summed here rather than while decoding, where it would cost a register.
        std::uint64_t batchLiterals = 0;
        for (std::uint32_t index = 0; index < batch.count; ++index) {
            batchLiterals += m_batch[index].literalLength;
        }
        // The wide path needs every literal of the batch to be among those still unread and the
        // output to have room for wide writes. Otherwise each triple is checked and copied
        // exactly.
        if (batchLiterals <= header.literalCount - literalCursor &&
            output.hasWideRoom(batch.byteCount(), blockEnd)) {
            copyBatchWide(batch, literalCursor, output);
        } else {
            const BlockResult result =
                copyBatchExactly(batch, header.literalCount, literalCursor, blockEnd, output);
            if (result != BlockResult::finished) {
                return result;
            }
        }
        // A batch cut short by an invalid triple still fills the destination if it can.
        if (batch.count < wanted) {
            // The valid triples before the invalid one have been copied. Filling the destination
            // counts as destinationFull; anything else is a failure.
            return output.isFull() ? BlockResult::destinationFull : BlockResult::failed;
        }
        // The cursor advances only after the copy, which read from its old value.
        literalCursor += std::uint32_t(batchLiterals);
        decoded += batch.count;
    }
    // The block succeeds only when exactly rawByteCount bytes were written.
    return output.position() == blockEnd ? BlockResult::finished : BlockResult::failed;
}

LzfseBlockDecoder::Batch
LzfseBlockDecoder::decodeBatch(TripleDecoder& decoder, std::uint32_t wanted, std::uint64_t position)
{
    // An empty batch starts and ends at the current output position.
    Batch batch{0, position, position};
    // The checked phase runs only if the unchecked one met no invalid triple.
    if (appendTriples<fse::ReadCheck::afterwards>(decoder, wanted, batch)) {
        appendTriples<fse::ReadCheck::eachRead>(decoder, wanted, batch);
    }
    return batch;
}

template <fse::ReadCheck check>
bool LzfseBlockDecoder::appendTriples(TripleDecoder& decoder, std::uint32_t wanted, Batch& batch)
{
    // Copies that nothing can alias stay in registers while triples are stored.
    TripleDecoder local = decoder;
    std::uint64_t position = batch.end;
    Triple* triple = m_batch.data() + batch.count;
    std::uint32_t last = wanted;
    if constexpr (check == fse::ReadCheck::afterwards) {
        // For example, with batch.count 0, wanted 64 and 10 refills left, last is 10 and the
        // checked phase decodes the remaining 54.
        last = batch.count + std::uint32_t(std::min<std::size_t>(wanted - batch.count,
                                                                 local.reader.wordRefillsLeft()));
    }
    Triple* const end = m_batch.data() + last;
    bool valid = true;
    for (; triple != end; ++triple) {
        if constexpr (check == fse::ReadCheck::afterwards) {
            local.reader.refillWord();
        } else {
            local.reader.refill();
        }
        std::uint32_t literalLength = 0;
        std::uint32_t matchLength = 0;
        std::uint32_t newDistance = 0;
        if (!decodeTriple<check>(local, literalLength, matchLength, newDistance) ||
            local.reader.overran()) {
            valid = false;
            break;
        }
        // A decoded distance of zero keeps the previous one.
        if (newDistance != 0) {
            local.distance = newDistance;
        }
        const std::uint64_t matchStart = position + literalLength;
        // A match may only reach bytes already written, earlier blocks included. For example, at
        // position 100 with literalLength 5, matchStart is 105, so any distance from 1 to 105 is
        // accepted.
        if (local.distance == 0 || local.distance > matchStart) {
            valid = false;
            break;
        }
        *triple = {literalLength, matchLength, local.distance};
        position = matchStart + matchLength;
    }
    // State is written back even on failure, so batch.count and batch.end cover the triples stored
    // before the invalid one.
    decoder = local;
    batch.count = std::uint32_t(triple - m_batch.data());
    batch.end = position;
    return valid;
}

template <fse::ReadCheck check>
bool LzfseBlockDecoder::decodeTriple(TripleDecoder& decoder, std::uint32_t& literalLength,
                                     std::uint32_t& matchLength, std::uint32_t& distance) const
{
    // L, M, D is the order the encoder's backward writes of D, M, L leave for a forward read.
    return fse::decodeValue<check>(m_lmdTable, decoder.lState, decoder.reader, literalLength) &&
           fse::decodeValue<check>(m_lmdTable, decoder.mState, decoder.reader, matchLength) &&
           fse::decodeValue<check>(m_lmdTable, decoder.dState, decoder.reader, distance);
}

// No checks are made per triple here. This relies on appendTriples having checked each distance
// and on decodeTriples having checked literals and room.
void LzfseBlockDecoder::copyBatchWide(const Batch& batch, std::uint32_t literalCursor,
                                      OutputWindow& output) const
{
    // Locals, as the bytes written could alias anything in memory.
    std::uint8_t* target = output.cursor();
    const std::uint8_t* literals = m_literals.data() + literalCursor;
    const std::uint32_t count = batch.count;
    for (std::uint32_t index = 0; index < count; ++index) {
        const Triple triple = m_batch[index];
        copyLiteralsWide(target, literals, triple.literalLength);
        target += triple.literalLength;
        literals += triple.literalLength;
        copyMatchWide(target, triple.distance, triple.matchLength);
        target += triple.matchLength;
    }
    // One advance covers the whole batch, whose byteCount equals the sum of its literal and match
    // lengths.
    output.advance(std::size_t(batch.byteCount()));
}

BlockResult LzfseBlockDecoder::copyBatchExactly(const Batch& batch, std::uint32_t literalCount,
                                                std::uint32_t literalCursor, std::uint64_t blockEnd,
                                                OutputWindow& output) const
{
    for (std::uint32_t index = 0; index < batch.count; ++index) {
        const Triple& triple = m_batch[index];
        // literalCount - literalCursor cannot wrap, because the cursor only grows by lengths
        // already checked against it.
        if (triple.literalLength > literalCount - literalCursor ||
            output.overruns(std::uint64_t(triple.literalLength) + triple.matchLength, blockEnd)) {
            return BlockResult::failed;
        }
        output.appendLiterals(std::span(m_literals).subspan(literalCursor, triple.literalLength));
        literalCursor += triple.literalLength;
        // Output is checked for fullness after the literals and again after the match, so a
        // destination that fills mid-triple returns destinationFull.
        if (output.isFull()) {
            return BlockResult::destinationFull;
        }
        output.appendMatch(triple.distance, triple.matchLength);
        if (output.isFull()) {
            return BlockResult::destinationFull;
        }
    }
    return BlockResult::finished;
}

} // namespace platform::compression
