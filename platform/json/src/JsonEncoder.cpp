/*
 * Writes a Value as JSON text, either compact or pretty with two-space indentation, by recursing
 * through writeValue into one output string that is moved out at the end. Objects keep their
 * stored order unless sorted keys are requested, which only the pretty form offers. Strings are
 * copied as validated UTF-8 with only the JSON escapes added. Infinities, NaN, invalid UTF-8,
 * binary and discarded values throw EncodingError instead of producing text.
 */
#include "platform/json/Json.h"

#include "JsonNumberText.h"
#include "Utf8.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform::json {

namespace {

enum class Layout { compact, pretty };

class Encoder {
public:
    Encoder(Layout layout, KeyOrder keyOrder)
        : m_layout(layout)
        , m_keyOrder(keyOrder)
    {
    }

    std::string encode(const Value& value)
    {
        writeValue(value, 0);
        // Moving the output out leaves the Encoder with nothing useful, so each public function
        // below builds a fresh one.
        return std::move(m_output);
    }

private:
    void writeValue(const Value& value, int depth)
    {
        // Every value_t has a case, so nothing is written for a type outside them.
        switch (value.type()) {
        case Value::value_t::null:
            m_output += "null";
            return;
        case Value::value_t::boolean:
            m_output += value.get<bool>() ? "true" : "false";
            return;
        case Value::value_t::number_integer:
            m_output += detail::integerText(value.get<std::int64_t>());
            return;
        case Value::value_t::number_unsigned:
            m_output += detail::integerText(value.get<std::uint64_t>());
            return;
        case Value::value_t::number_float:
            writeDouble(value.get<double>());
            return;
        case Value::value_t::string:
            writeString(value.get_ref<const std::string&>());
            return;
        case Value::value_t::array:
            writeArray(value, depth);
            return;
        case Value::value_t::object:
            writeObject(value, depth);
            return;
        case Value::value_t::binary:
            throw EncodingError("Binary values have no JSON text.");
        case Value::value_t::discarded:
            throw EncodingError("A discarded value has no JSON text.");
        }
    }

    void writeDouble(double number)
    {
        if (!std::isfinite(number)) {
            throw EncodingError("The number " + detail::shortestText(number) +
                                " cannot be encoded in JSON.");
        }
        m_output += detail::shortestText(number);
    }

    void writeString(std::string_view text)
    {
        static constexpr char hexDigits[] = "0123456789abcdef";
        m_output += '"';
        std::size_t offset = 0;
        while (offset < text.size()) {
            const unsigned char byte = static_cast<unsigned char>(text[offset]);
            if (byte >= 0x80) {
                const std::size_t length = detail::utf8SequenceLength(text, offset);
                if (length == 0) {
                    throw EncodingError("A string is not valid UTF-8 at byte " +
                                        std::to_string(offset) + ".");
                }
                m_output.append(text.substr(offset, length));
                offset += length;
                continue;
            }
            switch (byte) {
            case '"':
                m_output += "\\\"";
                break;
            case '\\':
                m_output += "\\\\";
                break;
            case '/':
                // '/' is always escaped, although JSON allows it bare.
                m_output += "\\/";
                break;
            case '\b':
                m_output += "\\b";
                break;
            case '\f':
                m_output += "\\f";
                break;
            case '\n':
                m_output += "\\n";
                break;
            case '\r':
                m_output += "\\r";
                break;
            case '\t':
                m_output += "\\t";
                break;
            default:
                if (byte < 0x20) {
                    m_output += "\\u00";
                    m_output += hexDigits[byte >> 4];
                    m_output += hexDigits[byte & 0xF];
                } else {
                    m_output += static_cast<char>(byte);
                }
            }
            ++offset;
        }
        m_output += '"';
    }

    void writeArray(const Value& array, int depth)
    {
        // An empty array is written as "[]" even in pretty layout, with no line break inside.
        if (array.empty()) {
            m_output += "[]";
            return;
        }
        m_output += '[';
        bool first = true;
        for (const Value& element : array) {
            // The comma is written before the line break, so in pretty layout [1,2] at depth 0
            // becomes "[", "  1,", "  2", "]" on four lines.
            if (!first) {
                m_output += ',';
            }
            first = false;
            newLine(depth + 1);
            writeValue(element, depth + 1);
        }
        newLine(depth);
        m_output += ']';
    }

    void writeObject(const Value& object, int depth)
    {
        if (object.empty()) {
            m_output += "{}";
            return;
        }
        const auto& members = object.get_ref<const Value::object_t&>();
        // Sorting pointers leaves the Value itself untouched.
        std::vector<const Value::object_t::value_type*> ordered;
        ordered.reserve(members.size());
        for (const auto& member : members) {
            ordered.push_back(&member);
        }
        if (m_keyOrder == KeyOrder::sorted) {
            // std::string compares bytewise (chars compare as unsigned char), so UTF-8 keys sort
            // in code point order.
            std::sort(ordered.begin(), ordered.end(), [](const auto* left, const auto* right) {
                return left->first < right->first;
            });
        }

        m_output += '{';
        bool first = true;
        for (const auto* member : ordered) {
            if (!first) {
                m_output += ',';
            }
            first = false;
            newLine(depth + 1);
            writeString(member->first);
            // Pretty layout puts a space on both sides of the colon; with sorted keys
            // {"b":1,"a":2} becomes "{", "  \"a\" : 2,", "  \"b\" : 1", "}" on four lines.
            m_output += m_layout == Layout::pretty ? " : " : ":";
            writeValue(member->second, depth + 1);
        }
        newLine(depth);
        m_output += '}';
    }

    void newLine(int depth)
    {
        if (m_layout == Layout::compact) {
            return;
        }
        m_output += '\n';
        // Each level indents two spaces; depth 3 gives six.
        m_output.append(static_cast<std::size_t>(depth) * 2, ' ');
    }

    Layout m_layout;
    KeyOrder m_keyOrder;
    std::string m_output;
};

} // namespace

std::string encodePretty(const Value& value, KeyOrder keyOrder)
{
    return Encoder(Layout::pretty, keyOrder).encode(value);
}

std::string encodeCompact(const Value& value)
{
    // Compact output always keeps the stored key order.
    return Encoder(Layout::compact, KeyOrder::declaration).encode(value);
}

} // namespace platform::json
