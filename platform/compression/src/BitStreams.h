#pragma once

// The bit streams of entropy-coded payloads. The writer appends bits least significant first;
// the reader takes the finished payload as one little-endian number and reads it from the most
// significant end, so the bits written last come out first. The encoder therefore writes its
// symbols in reverse order and the decoder reads them forwards.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace platform::compression {

class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& output)
        : m_output(output)
    {
    }

    // Between two flushes at most 56 bits may be written.
    void write(std::uint64_t bits, unsigned count)
    {
        m_accumulator |= bits << m_pendingBits;
        m_pendingBits += count;
    }

    void flush()
    {
        while (m_pendingBits >= 8) {
            m_output.push_back(std::uint8_t(m_accumulator));
            m_accumulator >>= 8;
            m_pendingBits -= 8;
        }
    }

    // Pads the last byte with zero bits and returns minus their number, in [-7, 0]: the value
    // that block headers record for the reader.
    int finish()
    {
        flush();
        if (m_pendingBits == 0) {
            return 0;
        }
        m_output.push_back(std::uint8_t(m_accumulator));
        const int padding = 8 - int(m_pendingBits);
        m_accumulator = 0;
        m_pendingBits = 0;
        return -padding;
    }

private:
    std::vector<std::uint8_t>& m_output;
    std::uint64_t m_accumulator = 0;
    unsigned m_pendingBits = 0;
};

class BackwardBitReader {
public:
    // finalBits is minus the number of zero padding bits at the top of the last byte, in
    // [-8, 0]. Fails when it is out of range or the padding is not zero.
    bool start(std::span<const std::uint8_t> payload, int finalBits)
    {
        m_payload = payload;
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
        while (m_bitCount <= 55 && m_unreadBytes > 0) {
            m_accumulator = (m_accumulator << 8) | m_payload[--m_unreadBytes];
            m_bitCount += 8;
        }
    }

    // Fails when the payload has fewer bits left: a valid stream never reads before its start.
    bool read(unsigned count, std::uint32_t& bits)
    {
        if (count > m_bitCount) {
            return false;
        }
        m_bitCount -= count;
        bits = std::uint32_t(m_accumulator >> m_bitCount);
        m_accumulator &= (std::uint64_t(1) << m_bitCount) - 1;
        return true;
    }

private:
    std::span<const std::uint8_t> m_payload;
    std::uint64_t m_accumulator = 0;
    unsigned m_bitCount = 0;
    std::size_t m_unreadBytes = 0;
};

} // namespace platform::compression
