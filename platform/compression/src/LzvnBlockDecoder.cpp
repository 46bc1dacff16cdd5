#include "LzvnBlockDecoder.h"

#include <array>
#include <cstddef>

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
enum class OpcodeKind {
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

} // namespace

BlockResult decodeLzvnBlock(std::span<const std::uint8_t> payload,
                            std::uint32_t declaredPayloadSize, std::uint32_t rawByteCount,
                            OutputWindow& output)
{
    const std::uint64_t blockEnd = std::uint64_t(output.position()) + rawByteCount;
    std::uint32_t distance = 0;
    std::size_t cursor = 0;
    while (cursor < payload.size()) {
        const OpcodeKind kind = opcodeKinds[payload[cursor]];
        if (kind == OpcodeKind::nothing) {
            ++cursor;
            continue;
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
        // With room for wide copies on both sides, the destination cannot fill within the
        // opcode, so its match can be checked before its literals are written.
        if (payload.size() - cursor >= wideCopySlack &&
            output.hasWideRoom(std::uint64_t(instruction.literalLength) + instruction.matchLength,
                               blockEnd)) {
            if (instruction.matchLength > 0 &&
                (distance == 0 || distance > output.position() + instruction.literalLength)) {
                return BlockResult::failed;
            }
            std::uint8_t* const target = output.cursor();
            copyLiteralsWide(target, payload.data() + literalStart, instruction.literalLength);
            if (instruction.matchLength > 0) {
                copyMatchWide(target + instruction.literalLength, distance,
                              instruction.matchLength);
            }
            output.advance(std::size_t(instruction.literalLength) + instruction.matchLength);
            continue;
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
    }
    return BlockResult::failed;
}

} // namespace platform::compression
