#include "Utf8.h"

namespace platform::json::detail {

std::size_t utf8SequenceLength(std::string_view text, std::size_t offset)
{
    const auto byteAt = [&](std::size_t index) {
        return static_cast<unsigned char>(text[offset + index]);
    };
    const std::size_t available = text.size() - offset;
    const unsigned char lead = byteAt(0);
    if (lead < 0x80) {
        return 1;
    }

    // The allowed range of the second byte depends on the lead byte; later bytes are always
    // continuation bytes.
    std::size_t length = 0;
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) {
            secondLow = 0xA0; // Overlong below U+0800.
        }
        if (lead == 0xED) {
            secondHigh = 0x9F; // Surrogates U+D800...U+DFFF.
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) {
            secondLow = 0x90; // Overlong below U+10000.
        }
        if (lead == 0xF4) {
            secondHigh = 0x8F; // Beyond U+10FFFF.
        }
    } else {
        return 0;
    }
    if (available < length) {
        return 0;
    }
    if (byteAt(1) < secondLow || byteAt(1) > secondHigh) {
        return 0;
    }
    for (std::size_t index = 2; index < length; ++index) {
        if (byteAt(index) < 0x80 || byteAt(index) > 0xBF) {
            return 0;
        }
    }
    return length;
}

} // namespace platform::json::detail
