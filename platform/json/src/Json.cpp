/*
 * Builds DecodingError messages and provides the typed readers that turn an already decoded Value
 * into a bool, a bounded integer, a double, a float or a string, throwing a typeMismatch
 * DecodingError when the value has the wrong type or does not fit. The integer readers accept any
 * of the three number kinds and check each against the caller's bounds before narrowing, so the
 * way the decoder stored a number does not change the answer. The member lookups tell a missing
 * key (keyNotFound) from a null one (valueNotFound), and requireObject and requireArray add a type
 * check on top of requireMember. number(float) serves the encoding side, widening a float through
 * its shortest text.
 */
#include "platform/json/Json.h"

#include "JsonNumberText.h"

#include <array>
#include <charconv>
#include <cmath>

namespace platform::json {

namespace {

std::string_view kindName(DecodingErrorKind kind)
{
    switch (kind) {
    case DecodingErrorKind::dataCorrupted:
        return "dataCorrupted";
    case DecodingErrorKind::keyNotFound:
        return "keyNotFound";
    case DecodingErrorKind::valueNotFound:
        return "valueNotFound";
    case DecodingErrorKind::typeMismatch:
        return "typeMismatch";
    }
    // Reached only by a value outside the four enumerators, since every enumerator returns inside
    // the switch.
    return "unknown";
}

// Joins the parts as, for example, keyNotFound at "id": No value is associated with the key "id".
// An empty path drops the " at ..." part, which is how the decoder's own errors read.
std::string errorMessage(DecodingErrorKind kind, const std::string& codingPath,
                         const std::string& description)
{
    std::string message(kindName(kind));
    if (!codingPath.empty()) {
        message += " at \"" + codingPath + "\"";
    }
    message += ": " + description;
    return message;
}

// The text of a number value, for messages.
std::string numberText(const Value& value)
{
    // nlohmann reports is_number_integer as true for unsigned values too, so the signed case must
    // exclude them before the unsigned test.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return detail::integerText(value.get<std::int64_t>());
    }
    if (value.is_number_unsigned()) {
        return detail::integerText(value.get<std::uint64_t>());
    }
    return detail::shortestText(value.get<double>());
}

std::string describe(const Value& value)
{
    switch (value.type()) {
    case Value::value_t::null:
        return "null";
    case Value::value_t::boolean:
        return "a boolean";
    case Value::value_t::string:
        return "a string";
    case Value::value_t::array:
        return "an array";
    case Value::value_t::object:
        return "an object";
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned:
    case Value::value_t::number_float:
        // All three number kinds print their value, so a message reads, for example, "the number
        // 3.5" rather than only naming a type.
        return "the number " + numberText(value);
    case Value::value_t::binary:
        return "binary data";
    case Value::value_t::discarded:
        return "a discarded value";
    }
    return "an unknown value";
}

[[noreturn]] void throwMismatch(std::string_view codingPath, std::string_view expected,
                                const Value& found)
{
    throw DecodingError(DecodingErrorKind::typeMismatch, std::string(codingPath),
                        "Expected " + std::string(expected) + " but found " + describe(found) +
                            ".");
}

[[noreturn]] void throwOutOfRange(std::string_view codingPath, const Value& found,
                                  std::string_view target)
{
    // Range failures are still reported as typeMismatch; a readSigned call with bounds -128 and
    // 127 given 300 reads "The number 300 does not fit in -128...127."
    throw DecodingError(DecodingErrorKind::typeMismatch, std::string(codingPath),
                        "The number " + numberText(found) + " does not fit in " +
                            std::string(target) + ".");
}

// Exactly representable bounds of the 64-bit integers as doubles.
constexpr double twoToThe63 = 9223372036854775808.0;
// These serve as exclusive upper limits: INT64_MAX itself rounds up to 2^63 as a double, so
// testing number >= twoToThe63 rejects every double whose cast to int64 would overflow.
constexpr double twoToThe64 = 18446744073709551616.0;

// A fractional or not finite double is no integer of any width.
void requireIntegral(double number, std::string_view codingPath, const Value& value)
{
    // NaN and infinities fail the isfinite test; 2.5 truncates to 2, which differs from 2.5, so it
    // is rejected as "an integer".
    if (!std::isfinite(number) || std::trunc(number) != number) {
        throwMismatch(codingPath, "an integer", value);
    }
}

} // namespace

// The base class is built before the members, so errorMessage reads codingPath and description
// before they are moved into the fields.
DecodingError::DecodingError(DecodingErrorKind kind, std::string codingPath,
                             std::string description)
    : std::runtime_error(errorMessage(kind, codingPath, description))
    , m_kind(kind)
    , m_codingPath(std::move(codingPath))
    , m_description(std::move(description))
{
}

Value number(float value)
{
    if (!std::isfinite(value)) {
        return Value(static_cast<double>(value));
    }
    std::array<char, 32> buffer{};
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    double widened = 0;
    std::from_chars(buffer.data(), written.ptr, widened);
    return Value(widened);
}

namespace detail {

bool readBool(const Value& value, std::string_view codingPath)
{
    // No coercion: the number 1 or the string "true" is a typeMismatch.
    if (!value.is_boolean()) {
        throwMismatch(codingPath, "a boolean", value);
    }
    return value.get<bool>();
}

std::int64_t readSigned(const Value& value, std::string_view codingPath, std::int64_t minimum,
                        std::int64_t maximum)
{
    // The range text is built only when an error is thrown.
    const auto range = [&] {
        return integerText(minimum) + "..." + integerText(maximum);
    };
    std::int64_t result = 0;
    switch (value.type()) {
    case Value::value_t::number_integer:
        result = value.get<std::int64_t>();
        break;
    case Value::value_t::number_unsigned: {
        const std::uint64_t unsignedValue = value.get<std::uint64_t>();
        // Checked before the cast so that a value above INT64_MAX cannot wrap to a negative int64
        // and slip past the final bounds test.
        if (unsignedValue > static_cast<std::uint64_t>(maximum)) {
            throwOutOfRange(codingPath, value, range());
        }
        result = static_cast<std::int64_t>(unsignedValue);
        break;
    }
    case Value::value_t::number_float: {
        const double number = value.get<double>();
        // With bounds -128 and 127, 3.0 reads as 3, 3.5 fails as not an integer, and 200.0 passes
        // this range test but fails the final bounds check.
        requireIntegral(number, codingPath, value);
        if (number < -twoToThe63 || number >= twoToThe63) {
            throwOutOfRange(codingPath, value, range());
        }
        result = static_cast<std::int64_t>(number);
        break;
    }
    default:
        throwMismatch(codingPath, "an integer", value);
    }
    // Applies the caller's bounds to all three kinds after each has been narrowed to int64.
    if (result < minimum || result > maximum) {
        throwOutOfRange(codingPath, value, range());
    }
    return result;
}

std::uint64_t readUnsigned(const Value& value, std::string_view codingPath, std::uint64_t maximum)
{
    const auto range = [&] {
        return "0..." + integerText(maximum);
    };
    std::uint64_t result = 0;
    switch (value.type()) {
    case Value::value_t::number_unsigned:
        result = value.get<std::uint64_t>();
        break;
    case Value::value_t::number_integer: {
        const std::int64_t signedValue = value.get<std::int64_t>();
        // A negative integer is rejected before the cast, which would otherwise turn -1 into 2^64
        // - 1.
        if (signedValue < 0) {
            throwOutOfRange(codingPath, value, range());
        }
        result = static_cast<std::uint64_t>(signedValue);
        break;
    }
    case Value::value_t::number_float: {
        const double number = value.get<double>();
        requireIntegral(number, codingPath, value);
        // -0.0 is the integer zero.
        if (number < 0 || number >= twoToThe64) {
            throwOutOfRange(codingPath, value, range());
        }
        result = static_cast<std::uint64_t>(number);
        break;
    }
    default:
        throwMismatch(codingPath, "an unsigned integer", value);
    }
    if (result > maximum) {
        throwOutOfRange(codingPath, value, range());
    }
    return result;
}

double readDouble(const Value& value, std::string_view codingPath)
{
    // Integers beyond 2^53 are rounded to the nearest double here instead of being rejected.
    switch (value.type()) {
    case Value::value_t::number_float:
        return value.get<double>();
    case Value::value_t::number_integer:
        return static_cast<double>(value.get<std::int64_t>());
    case Value::value_t::number_unsigned:
        return static_cast<double>(value.get<std::uint64_t>());
    default:
        throwMismatch(codingPath, "a number", value);
    }
}

float readFloat(const Value& value, std::string_view codingPath)
{
    if (!value.is_number_float()) {
        if (!value.is_number()) {
            throwMismatch(codingPath, "a number", value);
        }
        // Integers go through readDouble and then narrow to float.
        return static_cast<float>(readDouble(value, codingPath));
    }
    const double number = value.get<double>();
    if (!std::isfinite(number)) {
        return static_cast<float>(number);
    }
    // Reading the float from the double's shortest text rounds once, as reading the JSON text
    // itself would; rounding the double to float could round twice.
    const std::string text = shortestText(number);
    float result = 0;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), result);
    if (parsed.ec == std::errc()) {
        return result;
    }
    // from_chars reports result_out_of_range for both overflow and underflow; a magnitude below
    // one can only be underflow, so 1e-50 becomes 0.0f, while 1e39 falls through to the range
    // error.
    if (std::fabs(number) < 1) {
        return static_cast<float>(number); // Below the smallest float: zero or a subnormal.
    }
    throwOutOfRange(codingPath, value, "a float");
}

std::string readString(const Value& value, std::string_view codingPath)
{
    if (!value.is_string()) {
        throwMismatch(codingPath, "a string", value);
    }
    return value.get<std::string>();
}

// The key alone serves as the coding path, including when the container itself is not an object.
const Value& requireMember(const Value& object, std::string_view key)
{
    if (!object.is_object()) {
        throwMismatch(key, "an object", object);
    }
    const auto member = object.find(key);
    if (member == object.end()) {
        throw DecodingError(DecodingErrorKind::keyNotFound, std::string(key),
                            "No value is associated with the key \"" + std::string(key) + "\".");
    }
    if (member->is_null()) {
        throw DecodingError(DecodingErrorKind::valueNotFound, std::string(key),
                            "The value for the key \"" + std::string(key) + "\" is null.");
    }
    return *member;
}

// An absent key and a null value both yield nullptr; only a non-object container throws. The
// pointer refers into object and stays valid only while that object is unchanged.
const Value* optionalMember(const Value& object, std::string_view key)
{
    if (!object.is_object()) {
        throwMismatch(key, "an object", object);
    }
    const auto member = object.find(key);
    if (member == object.end() || member->is_null()) {
        return nullptr;
    }
    return &*member;
}

} // namespace detail

// A null member has already been rejected as valueNotFound by requireMember, so the type check
// here sees only non-null values.
const Value& requireObject(const Value& object, std::string_view key)
{
    const Value& member = detail::requireMember(object, key);
    if (!member.is_object()) {
        throwMismatch(key, "an object", member);
    }
    return member;
}

const Value& requireArray(const Value& object, std::string_view key)
{
    const Value& member = detail::requireMember(object, key);
    if (!member.is_array()) {
        throwMismatch(key, "an array", member);
    }
    return member;
}

} // namespace platform::json
