/*
 * Encodes and decodes two datagram formats: beacons for the discovery group, and control messages
 * sent to one peer. Both start with an 8-byte header holding a 32-bit little-endian magic, the
 * protocol version, a kind byte and two zero bytes. Ids and keys follow as raw bytes, integers
 * little-endian, and text as a one-byte length followed by bytes that must decode to code points
 * without control characters. Writers return an empty vector when a field does not fit. Readers go
 * through FieldReader, which bounds every read, and they reject oversized datagrams, foreign kinds
 * and trailing bytes; a sealed body simply takes the rest.
 */
#include "platform/peers/NearbyWire.h"

#include "platform/core/LittleEndian.h"
#include "platform/text/TextForms.h"

#include <algorithm>

namespace platform::peers {

namespace {

// Magic (4 bytes), version (1), kind (1) and two reserved bytes (2).
constexpr std::size_t commonHeaderBytes = 8;
// A sealed message's header is the common header, the sender and recipient ids and the 64-bit
// number; this ties the size used in the limits to the layout writeControl produces.
static_assert(sealedHeaderBytes == commonHeaderBytes + 2 * sizeof(PeerId) + 8);
constexpr std::uint8_t beaconKind = 0;

// Reads fields front to back; every read first checks that the bytes are there.
class FieldReader {
public:
    explicit FieldReader(std::span<const std::uint8_t> bytes)
        : m_bytes(bytes)
    {
    }

    // Compares the bytes that remain rather than the sum offset plus size, so the check cannot
    // overflow. m_offset never passes m_bytes.size(), so the subtraction never wraps. A failed
    // read consumes nothing.
    bool read(std::span<std::uint8_t> out)
    {
        if (m_bytes.size() - m_offset < out.size()) {
            return false;
        }
        std::copy_n(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_offset), out.size(),
                    out.begin());
        m_offset += out.size();
        return true;
    }

    std::optional<std::uint8_t> readByte()
    {
        std::uint8_t byte = 0;
        if (!read(std::span(&byte, 1))) {
            return std::nullopt;
        }
        return byte;
    }

    // Little-endian: the first byte is the lowest.
    std::optional<std::uint64_t> readUInt64()
    {
        std::array<std::uint8_t, 8> bytes{};
        if (!read(bytes)) {
            return std::nullopt;
        }
        std::uint64_t value = 0;
        for (std::size_t index = 0; index < bytes.size(); ++index) {
            // E.g. bytes 34 12 00 00 00 00 00 00 give 0x1234.
            value |= std::uint64_t{bytes[index]} << (8 * index);
        }
        return value;
    }

    // A one-byte length, then that many bytes, which must be field text.
    std::optional<std::string> readText(std::size_t maximumBytes, bool allowEmpty)
    {
        // A length above the limit is refused before any text byte is read.
        const std::optional<std::uint8_t> length = readByte();
        if (!length || *length > maximumBytes) {
            return std::nullopt;
        }
        // Built at full length, then filled in place through its buffer.
        std::string text(*length, '\0');
        // isFieldText repeats the length check and adds the checks for empty text and for
        // characters.
        if (!read(std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size())) ||
            !isFieldText(text, maximumBytes, allowEmpty)) {
            return std::nullopt;
        }
        return text;
    }

    // What is left unread; readControl takes it as a sealed body.
    std::span<const std::uint8_t> rest() const { return m_bytes.subspan(m_offset); }
    bool atEnd() const { return m_offset == m_bytes.size(); }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_offset = 0;
};

// Lowest byte first, the inverse of readUInt64: 0x0102 appends 02 01, then six zero bytes.
void appendUInt64(std::vector<std::uint8_t>& bytes, std::uint64_t value)
{
    for (int shift = 0; shift < 64; shift += 8) {
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void appendText(std::vector<std::uint8_t>& bytes, const std::string& text)
{
    // The size is truncated to one byte; the writers check each text against its limit before
    // calling this.
    bytes.push_back(static_cast<std::uint8_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
}

void appendHeader(std::vector<std::uint8_t>& bytes, std::uint32_t magic, std::uint8_t kind)
{
    littleEndian::appendUInt32(bytes, magic);
    bytes.push_back(protocolVersion);
    bytes.push_back(kind);
    // Reserved bytes are written as zero, which readHeader requires.
    littleEndian::appendUInt16(bytes, 0);
}

// The magic, the version and zero reserved bytes; gives the kind.
std::optional<std::uint8_t> readHeader(FieldReader& reader, std::uint32_t magic)
{
    // The header is read whole first, so a datagram shorter than 8 bytes fails before the magic is
    // compared.
    std::array<std::uint8_t, commonHeaderBytes> header{};
    if (!reader.read(header) || littleEndian::readUInt32(header, 0) != magic ||
        header[4] != protocolVersion || header[6] != 0 || header[7] != 0) {
        return std::nullopt;
    }
    // The kind is returned unchecked; each reader tests it against its own kinds.
    return header[5];
}

bool fitsBeacon(const Beacon& beacon)
{
    // Applies the same text limits readBeacon applies: a non-empty service type and display name,
    // non-empty keys, and values that may be empty.
    if (!isFieldText(beacon.serviceType, maximumServiceTypeBytes) ||
        !isFieldText(beacon.displayName, maximumDisplayNameBytes) ||
        beacon.discoveryInfo.size() > maximumDiscoveryEntries) {
        return false;
    }
    return std::all_of(beacon.discoveryInfo.begin(), beacon.discoveryInfo.end(),
                       [](const auto& entry) {
                           return isFieldText(entry.first, maximumDiscoveryKeyBytes) &&
                                  isFieldText(entry.second, maximumDiscoveryValueBytes, true);
                       });
}

} // namespace

// Rejects text over the byte limit, empty text unless allowed, text codePoints cannot decode, C0
// controls below 0x20, and DEL through the C1 range (0x7F to 0x9F). E.g. "a\tb" fails on the tab
// at 0x09. The limit counts bytes, not code points.
bool isFieldText(const std::string& text, std::size_t maximumBytes, bool allowEmpty)
{
    if (text.size() > maximumBytes || (text.empty() && !allowEmpty)) {
        return false;
    }
    const std::optional<std::u32string> codePoints = text::codePoints(text);
    return codePoints &&
           std::none_of(codePoints->begin(), codePoints->end(), [](char32_t codePoint) {
               return codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0);
           });
}

std::vector<std::uint8_t> writeBeacon(const Beacon& beacon)
{
    if (!fitsBeacon(beacon)) {
        // An empty result means the beacon could not be written; startAdvertising treats it that
        // way.
        return {};
    }
    std::vector<std::uint8_t> bytes;
    appendHeader(bytes, beaconMagic, beaconKind);
    bytes.insert(bytes.end(), beacon.peerId.begin(), beacon.peerId.end());
    bytes.insert(bytes.end(), beacon.identityKey.begin(), beacon.identityKey.end());
    appendText(bytes, beacon.serviceType);
    appendText(bytes, beacon.displayName);
    // Entry count as one byte, then each key and its value in the order the map iterates.
    bytes.push_back(static_cast<std::uint8_t>(beacon.discoveryInfo.size()));
    for (const auto& [key, value] : beacon.discoveryInfo) {
        appendText(bytes, key);
        appendText(bytes, value);
    }
    return bytes;
}

std::optional<Beacon> readBeacon(std::span<const std::uint8_t> datagram)
{
    // Oversized datagrams are refused before any parsing.
    if (datagram.size() > maximumDatagramBytes) {
        return std::nullopt;
    }
    FieldReader reader(datagram);
    Beacon beacon;
    const std::optional<std::uint8_t> kind = readHeader(reader, beaconMagic);
    // kind != beaconKind is also true for an empty optional, so a bad header fails here too.
    if (kind != beaconKind || !reader.read(beacon.peerId) || !reader.read(beacon.identityKey)) {
        return std::nullopt;
    }
    std::optional<std::string> serviceType = reader.readText(maximumServiceTypeBytes, false);
    std::optional<std::string> displayName = reader.readText(maximumDisplayNameBytes, false);
    const std::optional<std::uint8_t> entries = reader.readByte();
    // Both texts and the count are read before a single test; any failure rejects the datagram, so
    // where the reader stopped does not matter.
    if (!serviceType || !displayName || !entries || *entries > maximumDiscoveryEntries) {
        return std::nullopt;
    }
    beacon.serviceType = std::move(*serviceType);
    beacon.displayName = std::move(*displayName);
    for (std::uint8_t entry = 0; entry < *entries; ++entry) {
        std::optional<std::string> key = reader.readText(maximumDiscoveryKeyBytes, false);
        std::optional<std::string> value = reader.readText(maximumDiscoveryValueBytes, true);
        // Keys come in ascending byte order, so every beacon has one encoding.
        if (!key || !value ||
            (!beacon.discoveryInfo.empty() && *key <= beacon.discoveryInfo.rbegin()->first)) {
            return std::nullopt;
        }
        // Keys are strictly ascending, so each emplace inserts a new key.
        beacon.discoveryInfo.emplace(std::move(*key), std::move(*value));
    }
    // Trailing bytes make the whole beacon invalid, so no datagram carries anything beyond one
    // encoding.
    if (!reader.atEnd()) {
        return std::nullopt;
    }
    return beacon;
}

std::vector<std::uint8_t> writeControl(const ControlMessage& message)
{
    // Invitation and acceptance carry key material and a display name; other kinds carry none.
    const bool handshake =
        message.kind == ControlKind::invitation || message.kind == ControlKind::acceptance;
    // A sealed body must be longer than its authentication tag and must fit in a datagram after
    // the sealed header, the same bounds readControl applies.
    if ((handshake && !isFieldText(message.displayName, maximumDisplayNameBytes)) ||
        (message.kind == ControlKind::sealed &&
         (message.sealedBody.size() <= authenticationTagBytes ||
          message.sealedBody.size() > maximumDatagramBytes - sealedHeaderBytes))) {
        return {};
    }
    std::vector<std::uint8_t> bytes;
    appendHeader(bytes, controlMagic, static_cast<std::uint8_t>(message.kind));
    bytes.insert(bytes.end(), message.sender.begin(), message.sender.end());
    bytes.insert(bytes.end(), message.recipient.begin(), message.recipient.end());
    appendUInt64(bytes, message.number);
    if (handshake) {
        bytes.insert(bytes.end(), message.publicKey.begin(), message.publicKey.end());
        bytes.insert(bytes.end(), message.identityKey.begin(), message.identityKey.end());
        appendText(bytes, message.displayName);
    }
    // Probes carry the sender's identity key and no tag; sealed messages carry their body; every
    // other kind ends with the handshake tag, which handshakeTagCoverage cuts off again.
    if (message.kind == ControlKind::probe) {
        bytes.insert(bytes.end(), message.identityKey.begin(), message.identityKey.end());
    } else if (message.kind == ControlKind::sealed) {
        bytes.insert(bytes.end(), message.sealedBody.begin(), message.sealedBody.end());
    } else {
        bytes.insert(bytes.end(), message.handshakeTag.begin(), message.handshakeTag.end());
    }
    return bytes;
}

std::optional<ControlMessage> readControl(std::span<const std::uint8_t> datagram)
{
    // Oversized datagrams are refused before any parsing.
    if (datagram.size() > maximumDatagramBytes) {
        return std::nullopt;
    }
    FieldReader reader(datagram);
    ControlMessage message;
    const std::optional<std::uint8_t> kind = readHeader(reader, controlMagic);
    // Kind bytes outside invitation to probeAnswer are refused before the cast.
    if (!kind || *kind < static_cast<std::uint8_t>(ControlKind::invitation) ||
        *kind > static_cast<std::uint8_t>(ControlKind::probeAnswer) ||
        !reader.read(message.sender) || !reader.read(message.recipient)) {
        return std::nullopt;
    }
    message.kind = static_cast<ControlKind>(*kind);
    const std::optional<std::uint64_t> number = reader.readUInt64();
    if (!number) {
        return std::nullopt;
    }
    message.number = *number;
    // Probe and sealed return from inside the switch; the other kinds go on to the trailing
    // handshake tag.
    switch (message.kind) {
    case ControlKind::invitation:
    case ControlKind::acceptance: {
        std::optional<std::string> name;
        if (!reader.read(message.publicKey) || !reader.read(message.identityKey) ||
            !(name = reader.readText(maximumDisplayNameBytes, false))) {
            return std::nullopt;
        }
        message.displayName = std::move(*name);
        break;
    }
    case ControlKind::refusal:
    case ControlKind::probeAnswer:
        break;
    case ControlKind::probe:
        if (!reader.read(message.identityKey) || !reader.atEnd()) {
            return std::nullopt;
        }
        return message;
    case ControlKind::sealed: {
        // A sealed body is everything after the number; its upper bound comes from the datagram
        // size check above.
        const std::span<const std::uint8_t> body = reader.rest();
        if (body.size() <= authenticationTagBytes) {
            return std::nullopt;
        }
        message.sealedBody.assign(body.begin(), body.end());
        return message;
    }
    }
    // Invitation, acceptance, refusal and probe answer all end with the tag and nothing after it.
    if (!reader.read(message.handshakeTag) || !reader.atEnd()) {
        return std::nullopt;
    }
    return message;
}

// The bytes a handshake tag covers: the written message without its trailing tag. Input shorter
// than a tag gives an empty span rather than wrapping.
std::span<const std::uint8_t> handshakeTagCoverage(std::span<const std::uint8_t> written)
{
    return written.size() < handshakeTagBytes ? written.first(0)
                                              : written.first(written.size() - handshakeTagBytes);
}

} // namespace platform::peers
