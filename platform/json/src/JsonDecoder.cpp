/*
 * Parses JSON text into a Value with a recursive-descent Decoder that keeps one byte position and
 * throws dataCorrupted DecodingErrors naming that byte. It holds to strict JSON: only the four
 * JSON whitespace bytes, no text after the value, validated UTF-8 and paired surrogates in
 * strings, and a bounded nesting depth. Objects are filled through MemberIndex, so duplicate keys
 * keep their first position and last value without quadratic cost. Integer tokens become int64 or
 * uint64 when they fit and all other numbers are read as double, with underflow turned into a
 * signed zero and overflow rejected.
 */
#include "platform/json/Json.h"

#include "Utf8.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>

namespace platform::json {

namespace {

bool isDigit(char character)
{
    // ASCII digits only, whatever the locale.
    return character >= '0' && character <= '9';
}

// A message quotes at most this many bytes of the text at fault, so that a hostile document
// cannot make its error as large as itself.
constexpr std::size_t quotedFragmentLimit = 32;

// The start of fragment for a message, cut before a UTF-8 sequence it would split.
std::string quotedFragment(std::string_view fragment)
{
    if (fragment.size() <= quotedFragmentLimit) {
        return std::string(fragment);
    }
    std::size_t end = quotedFragmentLimit;
    // Steps back from the cut while the byte there is a UTF-8 continuation byte (10xxxxxx); with a
    // three-byte sequence starting at byte 30 of a 40-byte fragment, end moves from 32 to 30 and
    // 30 bytes are kept before the "...".
    while (end > 0 && (static_cast<unsigned char>(fragment[end]) & 0xC0) == 0x80) {
        --end;
    }
    return std::string(fragment.substr(0, end)) + "...";
}

// Finds members by key while an object is being read; duplicate keys keep their first
// position and take the last value. Small objects are searched directly, large ones through
// an index so that hostile input cannot make reading quadratic.
class MemberIndex {
public:
    // Holds a reference to the object's member storage, so it must not outlive that object.
    explicit MemberIndex(Value::object_t& members)
        : m_members(members)
    {
    }

    void insert(std::string key, Value value)
    {
        // A duplicate key overwrites the value in place and keeps the position of its first
        // occurrence.
        if (Value* existing = find(key)) {
            *existing = std::move(value);
            return;
        }
        // The index is built once the object already holds directSearchLimit members, then grows
        // with every later key; when the 17th distinct key arrives with 16 members present,
        // positions 0 to 15 are indexed and the new key gets position 16.
        if (!m_index.empty() || m_members.size() >= directSearchLimit) {
            if (m_index.empty()) {
                for (std::size_t position = 0; position < m_members.size(); ++position) {
                    m_index.emplace(memberAt(position).first, position);
                }
            }
            // The key is copied into the index here before it is moved into the member list on the
            // next line, so this order must stay.
            m_index.emplace(key, m_members.size());
        }
        m_members.emplace_back(std::move(key), std::move(value));
    }

private:
    static constexpr std::size_t directSearchLimit = 16;

    // ordered_map's own operator[] looks keys up, so positions go through iterators.
    Value::object_t::value_type& memberAt(std::size_t position)
    {
        return *(m_members.begin() + static_cast<std::ptrdiff_t>(position));
    }

    // Positions in the index stay valid because members are only ever appended, never removed or
    // reordered.
    Value* find(const std::string& key)
    {
        if (!m_index.empty()) {
            const auto found = m_index.find(key);
            return found == m_index.end() ? nullptr : &memberAt(found->second).second;
        }
        for (auto& member : m_members) {
            if (member.first == key) {
                return &member.second;
            }
        }
        return nullptr;
    }

    Value::object_t& m_members;
    // Key to position in m_members; stays empty until the limit is reached, and find uses that
    // emptiness to choose the linear search.
    std::unordered_map<std::string, std::size_t> m_index;
};

class Decoder {
public:
    // Only a view is kept, so the text must outlive the Decoder; decoded strings are copied into
    // the result.
    explicit Decoder(std::string_view text)
        : m_text(text)
    {
    }

    Value decodeDocument()
    {
        skipWhitespace();
        Value value = readValue(0);
        skipWhitespace();
        // Whitespace is allowed around the value but nothing else; empty text fails earlier in
        // readValue with "Unexpected end of data at byte 0."
        if (m_position != m_text.size()) {
            fail("Unexpected text after the JSON value");
        }
        return value;
    }

private:
    [[noreturn]] void fail(const std::string& problem) const
    {
        // The coding path is left empty and the position goes into the description instead, for
        // example "Invalid literal at byte 5."
        throw DecodingError(DecodingErrorKind::dataCorrupted, {},
                            problem + " at byte " + std::to_string(m_position) + ".");
    }

    bool atEnd() const { return m_position >= m_text.size(); }
    // Does not check bounds; every caller tests atEnd, or in readHexQuad the remaining length,
    // first.
    char peek() const { return m_text[m_position]; }

    void skipWhitespace()
    {
        while (!atEnd()) {
            const char character = peek();
            if (character != ' ' && character != '\t' && character != '\n' && character != '\r') {
                return;
            }
            ++m_position;
        }
    }

    void expect(char character, const char* problem)
    {
        if (atEnd() || peek() != character) {
            fail(problem);
        }
        ++m_position;
    }

    // depth counts the enclosing arrays and objects; each container adds one before its check, so
    // a top-level object is at depth 1.
    Value readValue(int depth)
    {
        if (atEnd()) {
            fail("Unexpected end of data");
        }
        switch (peek()) {
        case '{':
            return readObject(depth + 1);
        case '[':
            return readArray(depth + 1);
        case '"':
            return Value(readString());
        case 't':
            readLiteral("true");
            return Value(true);
        case 'f':
            readLiteral("false");
            return Value(false);
        case 'n':
            readLiteral("null");
            return Value(nullptr);
        default:
            // A number must start with '-' or a digit, so "+1" and ".5" fail as an unexpected
            // character.
            if (peek() == '-' || isDigit(peek())) {
                return readNumber();
            }
            fail("Unexpected character");
        }
    }

    void readLiteral(std::string_view literal)
    {
        // substr clamps at the end of the text, so a truncated "tru" compares unequal and fails
        // instead of reading past the end.
        if (m_text.substr(m_position, literal.size()) != literal) {
            fail("Invalid literal");
        }
        m_position += literal.size();
    }

    void checkDepth(int depth) const
    {
        // Bounds the recursion through readValue. The check runs before the bracket is consumed,
        // so the error names the bracket's byte.
        if (depth > maximumDecodingDepth) {
            fail("Arrays and objects are nested too deeply");
        }
    }

    Value readArray(int depth)
    {
        checkDepth(depth);
        ++m_position;
        Value array = Value::array();
        skipWhitespace();
        if (!atEnd() && peek() == ']') {
            ++m_position;
            return array;
        }
        while (true) {
            skipWhitespace();
            // A trailing comma, as in "[1,]", reaches readValue at ']' and fails as an unexpected
            // character.
            array.push_back(readValue(depth));
            skipWhitespace();
            if (!atEnd() && peek() == ',') {
                ++m_position;
                continue;
            }
            expect(']', "Expected ',' or ']' in an array");
            return array;
        }
    }

    Value readObject(int depth)
    {
        checkDepth(depth);
        ++m_position;
        Value object = Value::object();
        // Members go straight into the object's storage through the index, which is how duplicates
        // are resolved while reading.
        MemberIndex members(object.get_ref<Value::object_t&>());
        skipWhitespace();
        if (!atEnd() && peek() == '}') {
            ++m_position;
            return object;
        }
        while (true) {
            skipWhitespace();
            // Also rejects a trailing comma such as {"a":1,}, because '}' is not a key string.
            if (atEnd() || peek() != '"') {
                fail("Expected a key string in an object");
            }
            std::string key = readString();
            skipWhitespace();
            expect(':', "Expected ':' after an object key");
            skipWhitespace();
            members.insert(std::move(key), readValue(depth));
            skipWhitespace();
            if (!atEnd() && peek() == ',') {
                ++m_position;
                continue;
            }
            expect('}', "Expected ',' or '}' in an object");
            return object;
        }
    }

    std::string readString()
    {
        ++m_position; // The opening quote.
        std::string result;
        while (true) {
            // Copy the run of bytes that need no attention in one go.
            const std::size_t runStart = m_position;
            while (!atEnd()) {
                const unsigned char byte = static_cast<unsigned char>(peek());
                // Stops at the quote, a backslash, a control byte or any non-ASCII byte;
                // everything else is copied as one run.
                if (byte == '"' || byte == '\\' || byte < 0x20 || byte >= 0x80) {
                    break;
                }
                ++m_position;
            }
            result.append(m_text.substr(runStart, m_position - runStart));

            if (atEnd()) {
                fail("Unterminated string");
            }
            const unsigned char byte = static_cast<unsigned char>(peek());
            if (byte == '"') {
                ++m_position;
                return result;
            }
            if (byte == '\\') {
                readEscape(result);
            } else if (byte < 0x20) {
                // Control characters below 0x20 must be written as escapes in JSON text.
                fail("Unescaped control character in a string");
            } else {
                // A length of zero marks an invalid or truncated sequence; a valid one is copied
                // unchanged.
                const std::size_t length = detail::utf8SequenceLength(m_text, m_position);
                if (length == 0) {
                    fail("Invalid UTF-8 in a string");
                }
                result.append(m_text.substr(m_position, length));
                m_position += length;
            }
        }
    }

    void readEscape(std::string& result)
    {
        ++m_position; // The backslash.
        if (atEnd()) {
            fail("Unterminated string");
        }
        const char escaped = peek();
        ++m_position;
        switch (escaped) {
        case '"':
            result += '"';
            return;
        case '\\':
            result += '\\';
            return;
        case '/':
            result += '/';
            return;
        case 'b':
            result += '\b';
            return;
        case 'f':
            result += '\f';
            return;
        case 'n':
            result += '\n';
            return;
        case 'r':
            result += '\r';
            return;
        case 't':
            result += '\t';
            return;
        case 'u':
            appendCodePoint(result, readUnicodeEscape());
            return;
        default:
            // Steps back so the error names the byte after the backslash; for "\x" that is the
            // byte of 'x'.
            --m_position;
            fail("Invalid escape sequence");
        }
    }

    // The code point of a \u escape (the "\u" already read), joining a surrogate pair.
    char32_t readUnicodeEscape()
    {
        const char32_t unit = readHexQuad();
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            fail("Unpaired low surrogate");
        }
        if (unit < 0xD800 || unit > 0xDBFF) {
            return unit;
        }
        if (m_text.substr(m_position, 2) != "\\u") {
            fail("Unpaired high surrogate");
        }
        m_position += 2;
        const char32_t low = readHexQuad();
        if (low < 0xDC00 || low > 0xDFFF) {
            fail("Unpaired high surrogate");
        }
        return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }

    char32_t readHexQuad()
    {
        // m_position never passes the end, so the subtraction cannot underflow, and the four peeks
        // below stay in bounds.
        if (m_text.size() - m_position < 4) {
            fail("Truncated unicode escape");
        }
        char32_t unit = 0;
        for (int digit = 0; digit < 4; ++digit) {
            const char character = peek();
            unit <<= 4;
            if (isDigit(character)) {
                unit |= static_cast<char32_t>(character - '0');
            } else if (character >= 'a' && character <= 'f') {
                unit |= static_cast<char32_t>(character - 'a' + 10);
            } else if (character >= 'A' && character <= 'F') {
                unit |= static_cast<char32_t>(character - 'A' + 10);
            } else {
                fail("Invalid unicode escape");
            }
            ++m_position;
        }
        return unit;
    }

    static void appendCodePoint(std::string& result, char32_t codePoint)
    {
        const auto append = [&](char32_t bits) {
            result += static_cast<char>(bits);
        };
        if (codePoint < 0x80) {
            append(codePoint);
        } else if (codePoint < 0x800) {
            append(0xC0 | (codePoint >> 6));
            append(0x80 | (codePoint & 0x3F));
        } else if (codePoint < 0x10000) {
            append(0xE0 | (codePoint >> 12));
            append(0x80 | ((codePoint >> 6) & 0x3F));
            append(0x80 | (codePoint & 0x3F));
        } else {
            append(0xF0 | (codePoint >> 18));
            append(0x80 | ((codePoint >> 12) & 0x3F));
            append(0x80 | ((codePoint >> 6) & 0x3F));
            append(0x80 | (codePoint & 0x3F));
        }
    }

    // The digits of a number token, for reading it and for telling underflow from overflow.
    struct NumberToken {
        std::string_view text;
        std::string_view integerDigits;
        std::string_view fractionDigits;
        // Capping at 1e9 keeps exponent * 10 + digit within int64 however many exponent digits the
        // text has.
        std::int64_t exponent = 0; // Saturated far beyond any double's range.
        bool negative = false;
        bool isInteger = true;
    };

    std::string_view readDigits(const char* problem)
    {
        const std::size_t start = m_position;
        while (!atEnd() && isDigit(peek())) {
            ++m_position;
        }
        if (m_position == start) {
            fail(problem);
        }
        return m_text.substr(start, m_position - start);
    }

    NumberToken scanNumber()
    {
        NumberToken token;
        const std::size_t start = m_position;
        if (peek() == '-') {
            token.negative = true;
            ++m_position;
        }
        // A leading zero is taken alone, so in "012" the token ends after the 0 and the '1' then
        // fails as unexpected text.
        if (!atEnd() && peek() == '0') {
            token.integerDigits = m_text.substr(m_position, 1);
            ++m_position;
        } else {
            // A lone "-" has no digits here and fails as "Invalid number".
            token.integerDigits = readDigits("Invalid number");
        }
        if (!atEnd() && peek() == '.') {
            ++m_position;
            token.fractionDigits = readDigits("Expected digits after a decimal point");
            token.isInteger = false;
        }
        if (!atEnd() && (peek() == 'e' || peek() == 'E')) {
            ++m_position;
            bool negativeExponent = false;
            if (!atEnd() && (peek() == '+' || peek() == '-')) {
                negativeExponent = peek() == '-';
                ++m_position;
            }
            constexpr std::int64_t saturation = 1'000'000'000;
            for (const char digit : readDigits("Expected digits in an exponent")) {
                token.exponent = std::min(saturation, token.exponent * 10 + (digit - '0'));
            }
            if (negativeExponent) {
                token.exponent = -token.exponent;
            }
            token.isInteger = false;
        }
        token.text = m_text.substr(start, m_position - start);
        return token;
    }

    // Whether a number too far from zero for a double is below the smallest one rather than
    // above the largest: its first significant digit lies right of the decimal point.
    static bool isBelowOne(const NumberToken& token)
    {
        // Without a leading zero, the first significant digit sits right of the point when
        // exponent + digit count <= 0; 1e-400 gives -400 + 1 <= 0, below one, while 12e400 gives
        // 402 and is too large.
        if (token.integerDigits != "0") {
            return token.exponent + static_cast<std::int64_t>(token.integerDigits.size()) <= 0;
        }
        const std::size_t leadingZeros = token.fractionDigits.find_first_not_of('0');
        const auto zeros = static_cast<std::int64_t>(
            leadingZeros == std::string_view::npos ? token.fractionDigits.size() : leadingZeros);
        // With a zero integer part, the fraction's leading zeros count against the exponent;
        // 0.0001e3 gives 3 - 3 = 0, which is 0.1 and below one, while 0.0001e5 gives 2, which is
        // 10.
        return token.exponent - zeros <= 0;
    }

    Value readNumber()
    {
        const std::size_t start = m_position;
        const NumberToken token = scanNumber();
        const char* first = token.text.data();
        const char* last = first + token.text.size();

        if (token.isInteger) {
            // "-0" is kept as the double it reads back as.
            if (token.negative && token.integerDigits == "0") {
                // An integer type cannot hold negative zero, so "-0" is stored as the double -0.0.
                return Value(-0.0);
            }
            if (token.negative) {
                std::int64_t integer = 0;
                // Only the signed parse accepts the '-' sign, hence the two branches; positive
                // integers therefore always become unsigned values, up to 2^64 - 1.
                if (std::from_chars(first, last, integer).ec == std::errc()) {
                    return Value(integer);
                }
            } else {
                std::uint64_t integer = 0;
                if (std::from_chars(first, last, integer).ec == std::errc()) {
                    return Value(integer);
                }
            }
        }

        double number = 0;
        // Integers that fit neither type, such as 18446744073709551616, reach here and become
        // doubles, as do all tokens with a fraction or an exponent.
        const auto result = std::from_chars(first, last, number);
        if (result.ec == std::errc() && result.ptr == last) {
            return Value(number);
        }
        if (result.ec == std::errc::result_out_of_range && isBelowOne(token)) {
            // Underflow keeps its sign, so "-1e-400" reads as -0.0.
            return Value(token.negative ? -0.0 : 0.0);
        }
        // Rewinds so the error names the byte where the number starts.
        m_position = start;
        fail("The number " + quotedFragment(token.text) + " does not fit in a double");
    }

    std::string_view m_text;
    std::size_t m_position = 0;
};

} // namespace

Value decode(std::string_view text)
{
    return Decoder(text).decodeDocument();
}

} // namespace platform::json
