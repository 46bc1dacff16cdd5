#include "LzfseBlockDecoder.h"

namespace platform::compression {

BlockResult LzfseBlockDecoder::decode(const LzfseBlockHeader& header,
                                      std::span<const std::uint8_t> literalPayload,
                                      std::span<const std::uint8_t> lmdPayload,
                                      OutputWindow& output)
{
    const bool tablesBuilt =
        fse::buildSymbolDecoderTable(header.literalFrequencies, m_literalTable) &&
        fse::buildValueDecoderTable(header.lFrequencies, format::lExtraBits, format::lBaseValue,
                                    m_lTable) &&
        fse::buildValueDecoderTable(header.mFrequencies, format::mExtraBits, format::mBaseValue,
                                    m_mTable) &&
        fse::buildValueDecoderTable(header.dFrequencies, format::dExtraBits, format::dBaseValue,
                                    m_dTable);
    if (!tablesBuilt || !decodeLiterals(header, literalPayload)) {
        return BlockResult::failed;
    }
    return decodeTriples(header, lmdPayload, output);
}

bool LzfseBlockDecoder::decodeLiterals(const LzfseBlockHeader& header,
                                       std::span<const std::uint8_t> payload)
{
    BackwardBitReader reader;
    if (!reader.start(payload, header.literalBits)) {
        return false;
    }
    std::array<std::uint32_t, format::literalStreamCount> states;
    std::copy(header.literalStates.begin(), header.literalStates.end(), states.begin());
    // Whole groups of four are coded; literalCount is at most literalsPerBlock, a multiple of
    // four, so the last group fits too.
    for (std::uint32_t index = 0; index < header.literalCount;
         index += format::literalStreamCount) {
        reader.refill();
        for (std::uint32_t stream = 0; stream < format::literalStreamCount; ++stream) {
            if (!fse::decodeSymbol(m_literalTable, states[stream], reader,
                                   m_literals[index + stream])) {
                return false;
            }
        }
    }
    return true;
}

BlockResult LzfseBlockDecoder::decodeTriples(const LzfseBlockHeader& header,
                                             std::span<const std::uint8_t> payload,
                                             OutputWindow& output)
{
    BackwardBitReader reader;
    if (!reader.start(payload, header.lmdBits)) {
        return BlockResult::failed;
    }
    const std::uint64_t blockEnd = std::uint64_t(output.position()) + header.rawByteCount;
    std::uint32_t lState = header.lState;
    std::uint32_t mState = header.mState;
    std::uint32_t dState = header.dState;
    std::uint32_t literalCursor = 0;
    // No distance yet: a first D of zero has nothing to repeat.
    std::uint32_t distance = 0;
    for (std::uint32_t triple = 0; triple < header.matchCount; ++triple) {
        std::uint32_t literalLength = 0;
        std::uint32_t matchLength = 0;
        std::uint32_t newDistance = 0;
        reader.refill();
        if (!fse::decodeValue(m_lTable, lState, reader, literalLength) ||
            !fse::decodeValue(m_mTable, mState, reader, matchLength) ||
            !fse::decodeValue(m_dTable, dState, reader, newDistance)) {
            return BlockResult::failed;
        }
        if (newDistance != 0) {
            distance = newDistance;
        }
        if (distance == 0 || literalLength > header.literalCount - literalCursor ||
            distance > std::uint64_t(output.position()) + literalLength ||
            output.overruns(std::uint64_t(literalLength) + matchLength, blockEnd)) {
            return BlockResult::failed;
        }
        output.appendLiterals(std::span(m_literals).subspan(literalCursor, literalLength));
        literalCursor += literalLength;
        if (output.isFull()) {
            return BlockResult::destinationFull;
        }
        output.appendMatch(distance, matchLength);
        if (output.isFull()) {
            return BlockResult::destinationFull;
        }
    }
    return output.position() == blockEnd ? BlockResult::finished : BlockResult::failed;
}

} // namespace platform::compression
