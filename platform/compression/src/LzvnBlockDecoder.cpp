#include "LzvnBlockDecoder.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <optional>

namespace platform::compression {

namespace {

// The opcodes, by bit pattern of their first byte (L literal count, M match length, D distance):
//   LLMMMDDD DDDDDDDD          small distance, L 0-3, M 3-10, D < 1536
//   101LLMMM DDDDDDMM DDDDDDDD medium distance, M 3-34, D < 16384
//   LLMMM111 DDDDDDDD DDDDDDDD large distance, D < 65536
//   LLMMM110                   previous distance, L 1-3
//   1110LLLL, 11100000 LLLLLLLL   literals only, L 1-15 or 16-271
//   1111MMMM, 11110000 MMMMMMMM   match at the previous distance, M 1-15 or 16-271
//   00000110 and seven bytes   end of stream; 00001110 and 00010110 do nothing
// Everything else is undefined. Small-distance patterns that collide with the others (the
// medium-distance prefix, 0x70-0x7f, 0xd0-0xff) are not small-distance opcodes.
enum class OpcodeKind : std::uint8_t {
    smallDistance,
    mediumDistance,
    largeDistance,
    previousDistance,
    literalsOnly,
    matchOnly,
    endOfStream,
    nothing,
    undefined
};

constexpr OpcodeKind kindOf(std::uint8_t opcode)
{
    if (opcode >= 0xf0) {
        return OpcodeKind::matchOnly;
    }
    if (opcode >= 0xe0) {
        return OpcodeKind::literalsOnly;
    }
    if ((opcode >= 0xd0) || (opcode >= 0x70 && opcode < 0x80)) {
        return OpcodeKind::undefined;
    }
    if (opcode >= 0xa0 && opcode < 0xc0) {
        return OpcodeKind::mediumDistance;
    }
    switch (opcode & 7) {
    case 7:
        return OpcodeKind::largeDistance;
    case 6:
        if (opcode >= 0x40) {
            return OpcodeKind::previousDistance;
        }
        if (opcode == 0x06) {
            return OpcodeKind::endOfStream;
        }
        return opcode == 0x0e || opcode == 0x16 ? OpcodeKind::nothing : OpcodeKind::undefined;
    default:
        return OpcodeKind::smallDistance;
    }
}

// Looked up rather than worked out, once per opcode.
constexpr std::array<OpcodeKind, 256> opcodeKinds = [] {
    std::array<OpcodeKind, 256> kinds{};
    for (std::size_t opcode = 0; opcode < kinds.size(); ++opcode) {
        kinds[opcode] = kindOf(std::uint8_t(opcode));
    }
    return kinds;
}();

constexpr std::size_t endOfStreamSize = 8;

struct Instruction {
    std::size_t size = 1; // opcode bytes, without the literals
    std::uint32_t literalLength = 0;
    std::uint32_t matchLength = 0;
    std::uint32_t distance = 0;
    bool setsDistance = false; // otherwise the previous distance stays
};

// Reads the opcode at cursor; false when the source ends inside it.
bool readInstruction(std::span<const std::uint8_t> payload, std::size_t cursor, OpcodeKind kind,
                     Instruction& instruction)
{
    const std::uint32_t opcode = payload[cursor];
    const std::size_t available = payload.size() - cursor;
    const auto byte = [&](std::size_t index) {
        return std::uint32_t(payload[cursor + index]);
    };
    switch (kind) {
    case OpcodeKind::smallDistance:
        instruction = {2, opcode >> 6u, ((opcode >> 3u) & 7u) + 3, 0, false};
        if (available < instruction.size) {
            return false;
        }
        instruction.distance = (opcode & 7u) << 8 | byte(1);
        instruction.setsDistance = true;
        return true;
    case OpcodeKind::mediumDistance:
        instruction = {3, (opcode >> 3u) & 3u, 0, 0, false};
        if (available < instruction.size) {
            return false;
        }
        instruction.matchLength = ((opcode & 7u) << 2 | (byte(1) & 3)) + 3;
        instruction.distance = byte(2) << 6 | byte(1) >> 2;
        instruction.setsDistance = true;
        return true;
    case OpcodeKind::largeDistance:
        instruction = {3, opcode >> 6u, ((opcode >> 3u) & 7u) + 3, 0, false};
        if (available < instruction.size) {
            return false;
        }
        instruction.distance = byte(1) | byte(2) << 8;
        instruction.setsDistance = true;
        return true;
    case OpcodeKind::previousDistance:
        instruction = {1, opcode >> 6u, ((opcode >> 3u) & 7u) + 3, 0, false};
        return true;
    case OpcodeKind::literalsOnly:
        instruction = {1, opcode & 15u, 0, 0, false};
        if (instruction.literalLength == 0) {
            instruction.size = 2;
            if (available < instruction.size) {
                return false;
            }
            instruction.literalLength = byte(1) + 16;
        }
        return true;
    case OpcodeKind::matchOnly:
        instruction = {1, 0, opcode & 15u, 0, false};
        if (instruction.matchLength == 0) {
            instruction.size = 2;
            if (available < instruction.size) {
                return false;
            }
            instruction.matchLength = byte(1) + 16;
        }
        return true;
    default:
        return false;
    }
}

// Where the fast loop stands: the next opcode, the next byte to write and the distance that the
// previous-distance opcodes repeat.
struct FastPosition {
    const std::uint8_t* source;
    std::uint8_t* target;
    std::uint32_t distance;
};

// An opcode that carries at most three literals reads no more than its own three bytes and
// four of literals, and writes at most 3 + 34 bytes before the slack of its copies.
constexpr std::size_t fastSourceRoom = wideCopySlack;
constexpr std::size_t fastTargetRoom = 3 + 34 + wideCopySlack;
constexpr std::size_t carriedLiteralCopy = 4;

// Whether a match of distance after literals bytes reaches back no further than the start of
// the output: written bytes before target. A distance of 0 wraps and fails too.
bool reachesWritten(std::uint32_t distance, std::size_t literals, std::size_t written)
{
    return std::size_t(distance) - 1 < written + literals;
}

// Decodes opcodes for as long as each one, with the slack of its wide copies, fits in what
// remains of the payload and of the block's room in the destination; the register-held
// pointers spare every opcode the checks and stores of the exact path. It stops before the
// first opcode that does not fit or is not valid, and leaves that one to the exact path, which
// alone decides how a block ends or fails.
FastPosition decodeWithRoom(FastPosition position, const std::uint8_t* const sourceEnd,
                            std::uint8_t* const origin, std::uint8_t* const targetEnd)
{
    const std::uint8_t* source = position.source;
    std::uint8_t* target = position.target;
    std::uint32_t distance = position.distance;
    const auto stop = [&] {
        return FastPosition{source, target, distance};
    };
    while (std::size_t(sourceEnd - source) >= fastSourceRoom &&
           std::size_t(targetEnd - target) >= fastTargetRoom) {
        const std::uint32_t opcode = source[0];
        std::uint32_t literals = 0;
        std::uint32_t length = 0;
        std::uint32_t next = distance;
        std::size_t size = 1;
        const OpcodeKind kind = opcodeKinds[opcode];
        // Most opcodes of small blocks are small-distance ones: tested first, they cost a
        // well-predicted branch where the switch costs an indirect jump.
        if (kind == OpcodeKind::smallDistance) [[likely]] {
            literals = opcode >> 6;
            length = ((opcode >> 3) & 7) + 3;
            next = (opcode & 7) << 8 | source[1];
            size = 2;
        } else {
            switch (kind) {
            case OpcodeKind::mediumDistance:
                literals = (opcode >> 3) & 3;
                length = ((opcode & 7) << 2 | (source[1] & 3u)) + 3;
                next = std::uint32_t(source[2]) << 6 | std::uint32_t(source[1]) >> 2;
                size = 3;
                break;
            case OpcodeKind::largeDistance:
                literals = opcode >> 6;
                length = ((opcode >> 3) & 7) + 3;
                next = source[1] | std::uint32_t(source[2]) << 8;
                size = 3;
                break;
            case OpcodeKind::previousDistance:
                literals = opcode >> 6;
                length = ((opcode >> 3) & 7) + 3;
                break;
            case OpcodeKind::literalsOnly: {
                literals = opcode & 15;
                if (literals == 0) {
                    literals = source[1] + 16u;
                    size = 2;
                }
                if (std::size_t(sourceEnd - source) < size + literals + wideCopySlack ||
                    std::size_t(targetEnd - target) < literals + wideCopySlack) {
                    return stop();
                }
                copyLiteralsWide(target, source + size, literals);
                source += size + literals;
                target += literals;
                continue;
            }
            case OpcodeKind::matchOnly:
                length = opcode & 15;
                if (length == 0) {
                    length = source[1] + 16u;
                    size = 2;
                }
                if (std::size_t(targetEnd - target) < length + wideCopySlack ||
                    !reachesWritten(distance, 0, std::size_t(target - origin))) {
                    return stop();
                }
                copyMatchWide(target, distance, length);
                source += size;
                target += length;
                continue;
            case OpcodeKind::nothing:
                ++source;
                continue;
            default:
                return stop();
            }
        }
        // The opcodes that carry up to three literals and a match of up to 34 bytes.
        if (!reachesWritten(next, literals, std::size_t(target - origin))) {
            return stop();
        }
        std::memcpy(target, source + size, carriedLiteralCopy);
        source += size + literals;
        target += literals;
        copyMatchWide(target, next, length);
        target += length;
        distance = next;
    }
    return stop();
}

// Decodes the opcode at cursor exactly, clamped to the destination's capacity; a result once
// the block ends, fails or fills the destination.
std::optional<BlockResult> decodeExactly(std::span<const std::uint8_t> payload,
                                         std::uint32_t declaredPayloadSize, std::uint64_t blockEnd,
                                         std::size_t& cursor, std::uint32_t& distance,
                                         OutputWindow& output)
{
    const OpcodeKind kind = opcodeKinds[payload[cursor]];
    if (kind == OpcodeKind::nothing) {
        ++cursor;
        return std::nullopt;
    }
    if (kind == OpcodeKind::endOfStream) {
        const bool complete = payload.size() - cursor >= endOfStreamSize &&
                              cursor + endOfStreamSize == declaredPayloadSize &&
                              output.position() == blockEnd;
        return complete ? BlockResult::finished : BlockResult::failed;
    }
    Instruction instruction;
    if (kind == OpcodeKind::undefined || !readInstruction(payload, cursor, kind, instruction) ||
        instruction.literalLength > payload.size() - cursor - instruction.size) {
        return BlockResult::failed;
    }
    const std::size_t literalStart = cursor + instruction.size;
    cursor = literalStart + instruction.literalLength;
    if (instruction.setsDistance) {
        distance = instruction.distance;
    }
    if (output.overruns(std::uint64_t(instruction.literalLength) + instruction.matchLength,
                        blockEnd)) {
        return BlockResult::failed;
    }
    output.appendLiterals(payload.subspan(literalStart, instruction.literalLength));
    if (output.isFull()) {
        return BlockResult::destinationFull;
    }
    if (instruction.matchLength > 0) {
        if (distance == 0 || distance > output.position()) {
            return BlockResult::failed;
        }
        output.appendMatch(distance, instruction.matchLength);
        if (output.isFull()) {
            return BlockResult::destinationFull;
        }
    }
    return std::nullopt;
}

} // namespace

BlockResult decodeLzvnBlock(std::span<const std::uint8_t> payload,
                            std::uint32_t declaredPayloadSize, std::uint32_t rawByteCount,
                            OutputWindow& output)
{
    const std::uint64_t blockEnd = std::uint64_t(output.position()) + rawByteCount;
    std::uint32_t distance = 0;
    std::size_t cursor = 0;
    while (cursor < payload.size()) {
        std::uint8_t* const target = output.cursor();
        const FastPosition reached = decodeWithRoom(
            {payload.data() + cursor, target, distance}, payload.data() + payload.size(),
            target - output.position(), target + output.roomBefore(blockEnd));
        cursor = std::size_t(reached.source - payload.data());
        distance = reached.distance;
        output.advance(std::size_t(reached.target - target));
        if (cursor == payload.size()) {
            break;
        }
        if (const auto result =
                decodeExactly(payload, declaredPayloadSize, blockEnd, cursor, distance, output)) {
            return *result;
        }
    }
    return BlockResult::failed;
}

} // namespace platform::compression
