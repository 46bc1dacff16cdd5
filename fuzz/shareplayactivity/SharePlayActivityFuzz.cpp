// Feeds arbitrary text to the decoder of the activity the other table offers. Whatever the
// text, decoding it either throws the JSON coder's DecodingError or gives an activity; the bytes
// an activity re-encodes to are not always the input's (key order, white space, escapes and
// keys it does not know may differ), but they are canonical: they decode to the same activity
// and re-encode to themselves, and an input that is already an activity's compact text with
// exactly its three keys, each of the kind the activity writes, re-encodes to its own bytes.
// ("-0" reads as a double equal to the integer 0 that the activity writes back, so an equal
// value alone is not its own text.)

#include "engine/session/shareplay/VollarySharePlayActivity.h"

#include "platform/json/Json.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace json = platform::json;

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "shareplayactivity: %s\n", what);
        std::abort();
    }
}

// Equal, and of the same kind throughout: an integer (signed or not) is not a double.
bool sameKinds(const json::Value& left, const json::Value& right)
{
    const bool bothIntegers = left.is_number_integer() && right.is_number_integer();
    if (left.type() != right.type() && !bothIntegers) {
        return false;
    }
    if (left.is_object()) {
        if (left.size() != right.size()) {
            return false;
        }
        for (const auto& [key, member] : left.items()) {
            if (!right.contains(key) || !sameKinds(member, right.at(key))) {
                return false;
            }
        }
        return true;
    }
    if (left.is_array()) {
        if (left.size() != right.size()) {
            return false;
        }
        for (std::size_t index = 0; index < left.size(); ++index) {
            if (!sameKinds(left[index], right[index])) {
                return false;
            }
        }
        return true;
    }
    return left == right;
}

std::optional<VollarySharePlayActivity> decoded(std::string_view text)
{
    try {
        return VollarySharePlayActivity::fromJSON(json::decode(text));
    } catch (const json::DecodingError&) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<VollarySharePlayActivity> activity = decoded(text);
    if (!activity) {
        return 0;
    }
    const std::string encoded = json::encodeCompact(activity->toJSON());
    const std::optional<VollarySharePlayActivity> again = decoded(encoded);
    check(again.has_value() && *again == *activity,
          "an activity does not decode back from its own encoding");
    check(json::encodeCompact(again->toJSON()) == encoded,
          "an activity's encoding is not canonical");

    const json::Value value = json::decode(text);
    if (sameKinds(value, activity->toJSON()) && json::encodeCompact(value) == text) {
        check(encoded == text, "an activity's own compact text re-encodes to other bytes");
    }
    return 0;
}
