#pragma once

// The bit streams of entropy-coded payloads. The writer appends bits least significant first;
// the reader takes the finished payload as one little-endian number and reads it from the most
// significant end, so the bits written last come out first. The encoder therefore writes its
// symbols in reverse order and the decoder reads them forwards.

#include "LzfseFormat.h"
#include "ScratchBytes.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace platform::compression {

class BitWriter {
public:
    // The most bytes that one flush adds.
    static constexpr std::size_t bytesPerFlush = 7;

    // Appends to output, which takes room for flushCount flushes at once: a flush then stores
    // a whole word where the bytes would go one at a time, with no check for room.
    BitWriter(ScratchBytes& output, std::size_t flushCount)
        : m_output(output)
    {
        const std::size_t start = m_output.size();
        m_output.resize(start + flushCount * bytesPerFlush + sizeof(std::uint64_t));
        m_next = m_output.data() + start;
    }

    // Between two flushes at most 56 bits may be written.
    void write(std::uint64_t bits, unsigned count)
    {
        m_accumulator |= bits << m_pendingBits;
        m_pendingBits += count;
    }

    // At most the flushCount given to the constructor.
    void flush()
    {
        format::storeLittle64(m_next, m_accumulator);
        const unsigned byteCount = m_pendingBits / 8;
        m_next += byteCount;
        // At most 63 bits are pending, so the shift stays below 64.
        m_accumulator >>= 8 * byteCount;
        m_pendingBits -= 8 * byteCount;
    }

    // Pads the last byte with zero bits, leaves output holding exactly what was written and
    // returns minus the number of padding bits, in [-7, 0]: the value that block headers record
    // for the reader.
    int finish()
    {
        flush();
        int finalBits = 0;
        if (m_pendingBits != 0) {
            *m_next++ = std::uint8_t(m_accumulator);
            finalBits = int(m_pendingBits) - 8;
        }
        m_output.resize(std::size_t(m_next - m_output.data()));
        m_accumulator = 0;
        m_pendingBits = 0;
        return finalBits;
    }

private:
    ScratchBytes& m_output;
    std::uint8_t* m_next = nullptr;
    std::uint64_t m_accumulator = 0;
    unsigned m_pendingBits = 0;
};

class BackwardBitReader {
public:
    // finalBits is minus the number of zero padding bits at the top of the last byte, in
    // [-8, 0]. Fails when it is out of range or the padding is not zero.
    bool start(std::span<const std::uint8_t> payload, int finalBits)
    {
        m_payload = payload.data();
        m_accumulator = 0;
        m_bitCount = 0;
        m_unreadBytes = payload.size();
        if (finalBits < -8 || finalBits > 0) {
            return false;
        }
        if (payload.empty()) {
            return finalBits == 0;
        }
        const unsigned validBits = unsigned(8 + finalBits);
        const std::uint8_t last = payload.back();
        if (validBits < 8 && (last >> validBits) != 0) {
            return false;
        }
        m_accumulator = last;
        m_bitCount = validBits;
        m_unreadBytes = payload.size() - 1;
        refill();
        return true;
    }

    // Tops the accumulator up to at least 56 bits while the payload lasts; one refill covers
    // the reads of one group of symbols.
    void refill()
    {
        if (m_unreadBytes >= sizeof(std::uint64_t)) {
            refillWord();
            return;
        }
        while (m_bitCount <= 55 && m_unreadBytes > 0) {
            m_accumulator = (m_accumulator << 8) | m_payload[--m_unreadBytes];
            m_bitCount += 8;
        }
    }

    // How many refills from here on are sure to take a whole word: each takes at most seven
    // bytes.
    std::size_t wordRefillsLeft() const
    {
        return m_unreadBytes < sizeof(std::uint64_t)
                   ? 0
                   : (m_unreadBytes - sizeof(std::uint64_t)) / 7 + 1;
    }

    // A refill that wordRefillsLeft() allows. The accumulator keeps at most 63 bits, so that no
    // shift reaches 64.
    void refillWord()
    {
        const unsigned byteCount = (63 - m_bitCount) / 8;
        const std::uint64_t word =
            format::loadLittle64(m_payload + m_unreadBytes - sizeof(std::uint64_t));
        // The word's top byteCount bytes come next; shifting by one first keeps a count of zero
        // bytes from shifting by 64.
        m_accumulator = m_accumulator << (8 * byteCount) | (word >> 1) >> (63 - 8 * byteCount);
        m_bitCount += 8 * byteCount;
        m_unreadBytes -= byteCount;
    }

    // Reads count bits; mask is (1 << count) - 1, which decoder tables hold ready. Fails when
    // the payload has fewer bits left: a valid stream never reads before its start.
    bool read(unsigned count, std::uint32_t mask, std::uint32_t& bits)
    {
        if (count > m_bitCount) {
            return false;
        }
        m_bitCount -= count;
        bits = std::uint32_t(m_accumulator >> m_bitCount) & mask;
        return true;
    }

    // For reads that overran() checks afterwards: a count beyond what is left, as an unowned
    // state's is, leaves the reader overrun and the bits meaningless. The shift count is taken
    // modulo 64, as the machine does, so that an overrunning read stays defined.
    std::uint32_t readUnchecked(unsigned count, std::uint32_t mask)
    {
        m_bitCount -= count;
        return std::uint32_t(m_accumulator >> (m_bitCount & 63)) & mask;
    }

    bool overran() const { return m_bitCount > 63; }
    unsigned bitCount() const { return m_bitCount; }

private:
    // Only the low m_bitCount bits of the accumulator are unread; those above are stale.
    const std::uint8_t* m_payload = nullptr;
    std::uint64_t m_accumulator = 0;
    unsigned m_bitCount = 0;
    std::size_t m_unreadBytes = 0;
};

} // namespace platform::compression
