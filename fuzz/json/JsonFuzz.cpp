// Feeds arbitrary bytes to the tree's JSON decoder. Whatever the bytes, it either gives a value
// or throws its DecodingError; any other exception escapes and ends the run as a crash. Every
// value it gives must survive the round trip: the compact text and the pretty text in
// declaration order decode again to an equal value, the pretty text with sorted keys to a value
// equal but for member order, and the compact text of the value read back is the same bytes.
// The strict readers, applied to the value and its first members or elements, either give a
// value that compares equal to what they read or throw a DecodingError.

#include "platform/json/Json.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

namespace json = platform::json;

// Enough members and elements to reach every reader, few enough to keep runs short.
constexpr std::size_t maximumChildrenRead = 16;

std::optional<json::Value> decodeOrRefuse(std::string_view text)
{
    try {
        return json::decode(text);
    } catch (const json::DecodingError&) {
        return std::nullopt;
    }
}

void require(bool holds)
{
    if (!holds) {
        std::abort();
    }
}

// Member order taken out of the comparison.
bool equalInAnyOrder(const json::Value& left, const json::Value& right)
{
    return nlohmann::json(left) == nlohmann::json(right);
}

void checkRoundTrip(const json::Value& value)
{
    const std::string compact = json::encodeCompact(value);
    const std::optional<json::Value> fromCompact = decodeOrRefuse(compact);
    require(fromCompact && *fromCompact == value);
    require(json::encodeCompact(*fromCompact) == compact);

    const std::optional<json::Value> fromPretty =
        decodeOrRefuse(json::encodePretty(value, json::KeyOrder::declaration));
    require(fromPretty && *fromPretty == value);

    const std::optional<json::Value> fromSorted =
        decodeOrRefuse(json::encodePretty(value, json::KeyOrder::sorted));
    require(fromSorted && equalInAnyOrder(*fromSorted, value));
}

template <json::Readable T> void checkReader(const json::Value& value)
{
    try {
        const T read = json::as<T>(value);
        require(json::Value(read) == value);
    } catch (const json::DecodingError&) {
    }
}

void checkReaders(const json::Value& value)
{
    checkReader<bool>(value);
    checkReader<std::string>(value);
    checkReader<std::int8_t>(value);
    checkReader<std::uint16_t>(value);
    checkReader<std::int64_t>(value);
    checkReader<std::uint64_t>(value);
    checkReader<double>(value);
    // A float reads the nearest float, which need not equal the number read.
    try {
        json::as<float>(value);
    } catch (const json::DecodingError&) {
    }
}

void checkMemberReaders(const json::Value& object)
{
    std::size_t read = 0;
    for (auto member = object.begin(); member != object.end() && read < maximumChildrenRead;
         ++member, ++read) {
        const json::Value* found = json::detail::optionalMember(object, member.key());
        require(member->is_null() ? found == nullptr : found == &*member);
        checkReaders(*member);
    }
}

void checkChildReaders(const json::Value& value)
{
    checkReaders(value);
    if (value.is_object()) {
        checkMemberReaders(value);
    } else if (value.is_array()) {
        std::size_t read = 0;
        for (const json::Value& element : value) {
            if (read++ == maximumChildrenRead) {
                break;
            }
            checkReaders(element);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<json::Value> value = decodeOrRefuse(text);
    if (!value) {
        return 0;
    }
    checkRoundTrip(*value);
    checkChildReaders(*value);
    return 0;
}
