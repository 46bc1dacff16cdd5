// Feeds arbitrary text to the decoder of the packet that two shared tables exchange. Whatever
// the bytes, it must give a packet or throw the JSON coder's DecodingError, nothing else. A
// packet it gives must survive the wire: its compact text decodes to the same packet, which
// encodes to the same text again.

#include "engine/world/VollarySharePlayPacket.h"

#include "platform/json/Json.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

std::optional<VollarySharePlayPacket> decodeArbitraryText(std::string_view text)
{
    try {
        return VollarySharePlayPacket::decodeJSON(text);
    } catch (const platform::json::DecodingError&) {
        return std::nullopt;
    }
}

// The encoder's own text must always decode, so no exception is caught here.
void checkRoundTrip(const VollarySharePlayPacket& packet)
{
    const std::string wire = packet.encodedJSON();
    const VollarySharePlayPacket reread = VollarySharePlayPacket::decodeJSON(wire);
    if (!(reread == packet) || reread.encodedJSON() != wire) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const std::optional<VollarySharePlayPacket> packet = decodeArbitraryText(text)) {
        checkRoundTrip(*packet);
    }
    return 0;
}
