// Feeds arbitrary text to the raid-map record reader, as the vault reads a map file: JSON
// decoding, then the record. Either step may refuse with the JSON coder's DecodingError and
// nothing else. A record it gives must be storable (no EncodingError, every float finite) and
// survive storage: written pretty with sorted keys, as the vault writes it, and compact, it
// reads back as the same record, and writing that again gives the same text.

#include "TallowickCreatorStudio/UserMaps/TeskUGCRaidMapRecordV1175.h"

#include "platform/json/Json.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

namespace json = platform::json;
using Record = TeskUGCRaidMapRecordV1175;

std::optional<Record> readArbitraryText(std::string_view text)
{
    try {
        return Record::fromJSON(json::decode(text));
    } catch (const json::DecodingError&) {
        return std::nullopt;
    }
}

// The writer's own text must always read, so no exception is caught here.
void checkStoredText(const Record& record, const std::string& text)
{
    const Record reread = Record::fromJSON(json::decode(text));
    if (!(reread == record) || json::encodePretty(reread.toJSON(), json::KeyOrder::sorted) !=
                                   json::encodePretty(record.toJSON(), json::KeyOrder::sorted)) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const std::optional<Record> record = readArbitraryText(text)) {
        const json::Value value = record->toJSON();
        checkStoredText(*record, json::encodePretty(value, json::KeyOrder::sorted));
        checkStoredText(*record, json::encodeCompact(value));
    }
    return 0;
}
