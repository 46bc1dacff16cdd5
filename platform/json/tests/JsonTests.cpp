/*
 * Exercises the JSON layer through its public calls: encodePretty and encodeCompact for output,
 * decode for parsing, and as, require, optional, requireObject and requireArray for typed reading.
 * Encoding tests compare exact texts and check round trips, including random bit patterns.
 * Decoding tests pin down which inputs give dataCorrupted, how long error messages may grow and
 * which kind each number takes. Reading tests check range and type rules, and that errors carry
 * their kind and coding path. One test changes the process-wide C locale and restores it before
 * asserting.
 */
#include "platform/json/Json.h"

#include <bit>
#include <clocale>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <random>

namespace json = platform::json;
using json::DecodingError;
using json::DecodingErrorKind;
using json::Value;

namespace {

// Returns the kind of the DecodingError the action throws. When nothing is thrown it records a
// failure and returns dataCorrupted only so it has a value to return; ADD_FAILURE still fails the
// test.
DecodingErrorKind decodingErrorKindOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const DecodingError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "no DecodingError was thrown";
    return DecodingErrorKind::dataCorrupted;
}

} // namespace

// By default pretty output sorts keys by byte order at every depth and indents two spaces per
// level. It puts a space on each side of the colon, writes empty containers as [] and {}, and
// escapes every slash. KeyOrder::declaration keeps insertion order instead.
TEST(JsonEncoding, PrettySortsNestedKeysAndSpellsTheLayoutExactly)
{
    Value inner = Value::object();
    inner["zeta"] = "a/b";
    inner["alpha"] = Value::array({1, 2.5, false});
    Value object = Value::object();
    object["url"] = "https://example.invalid/x";
    object["empty list"] = Value::array();
    object["Nested"] = inner;
    object["empty object"] = Value::object();
    object["nothing"] = nullptr;

    // Byte order puts upper-case "Nested" before lower-case keys.
    const std::string expected = "{\n"
                                 "  \"Nested\" : {\n"
                                 "    \"alpha\" : [\n"
                                 "      1,\n"
                                 "      2.5,\n"
                                 "      false\n"
                                 "    ],\n"
                                 "    \"zeta\" : \"a\\/b\"\n"
                                 "  },\n"
                                 "  \"empty list\" : [],\n"
                                 "  \"empty object\" : {},\n"
                                 "  \"nothing\" : null,\n"
                                 "  \"url\" : \"https:\\/\\/example.invalid\\/x\"\n"
                                 "}";
    EXPECT_EQ(json::encodePretty(object), expected);

    EXPECT_EQ(json::encodePretty(inner, json::KeyOrder::declaration),
              "{\n  \"zeta\" : \"a\\/b\",\n  \"alpha\" : [\n    1,\n    2.5,\n    false\n  ]\n}");
}

// Insertion order is kept here: turnNumber comes before seatIndex, the reverse of sorted order. No
// whitespace is written, but slashes are still escaped.
TEST(JsonEncoding, CompactKeepsDeclarationOrderWithoutWhitespace)
{
    Value object = Value::object();
    object["turnNumber"] = 7;
    object["seatIndex"] = 1;
    object["path"] = "a/b";
    object["list"] = Value::array({Value::object(), Value::array(), -3});
    EXPECT_EQ(json::encodeCompact(object),
              R"({"turnNumber":7,"seatIndex":1,"path":"a\/b","list":[{},[],-3]})");
}

// Whole doubles up to 2^53 print as plain digits, while 1e22 lies beyond that range and gets the
// signed exponent of the shortest form. -0.0 keeps its sign. json::number(0.1f) prints the float's
// own shortest text, and 16777217.0f has already rounded to 16777216 as a float.
TEST(JsonEncoding, NumbersUseTheShortestRoundTripText)
{
    const struct {
        Value value;
        const char* text;
    } cases[] = {
        {Value(3.0), "3"},
        {Value(-0.0), "-0"},
        {Value(0.1), "0.1"},
        {Value(1.0 / 3.0), "0.3333333333333333"},
        {Value(1e15), "1000000000000000"},
        {Value(9007199254740992.0), "9007199254740992"},
        {Value(1e22), "1e+22"},
        {Value(1.5e-7), "1.5e-07"},
        {Value(-2.5), "-2.5"},
        {Value(5e-324), "5e-324"},
        {json::number(0.1f), "0.1"},
        {json::number(16777217.0f), "16777216"},
        {Value(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        {Value(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(json::encodeCompact(testCase.value), testCase.text);
    }
}

TEST(JsonEncoding, RandomDoublesAndFloatsReadBackBitForBit)
{
    // The fixed seed gives the same 20000 bit patterns on every run. Non-finite patterns are
    // skipped because encoding rejects them.
    std::mt19937_64 generator(20903);
    for (int iteration = 0; iteration < 20000; ++iteration) {
        const double number = std::bit_cast<double>(generator());
        if (!std::isfinite(number)) {
            continue;
        }
        const Value decoded = json::decode(json::encodeCompact(Value(number)));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(json::as<double>(decoded)),
                  std::bit_cast<std::uint64_t>(number))
            << json::encodeCompact(Value(number));

        // The float takes the low 32 bits of a fresh draw. A non-finite float skips only the float
        // half, since the double was checked above.
        const float single = std::bit_cast<float>(static_cast<std::uint32_t>(generator()));
        if (!std::isfinite(single)) {
            continue;
        }
        const Value decodedSingle = json::decode(json::encodeCompact(json::number(single)));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(json::as<float>(decodedSingle)),
                  std::bit_cast<std::uint32_t>(single));
    }
}

TEST(JsonEncoding, StringsEscapeQuotesSlashesAndControlsButKeepUnicode)
{
    const struct {
        std::string text;
        const char* encoded;
    } cases[] = {
        {"plain", R"("plain")"},
        {"say \"hi\"\\", R"("say \"hi\"\\")"},
        {"a/b", R"("a\/b")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {std::string("\x01\x1f\0", 3), R"("\u0001\u001f\u0000")"},
        {"\x7f", "\"\x7f\""},
        {"D\xC3\xA9j\xC3\xA0 \xE0\xA4\xB9\xE0\xA4\xBF \xF0\x9F\x8E\xB2", // Déjà हि 🎲
         "\"D\xC3\xA9j\xC3\xA0 \xE0\xA4\xB9\xE0\xA4\xBF \xF0\x9F\x8E\xB2\""},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(json::encodeCompact(Value(testCase.text)), testCase.encoded);
        EXPECT_EQ(json::as<std::string>(json::decode(testCase.encoded)), testCase.text);
    }
}

// Non-finite numbers anywhere in the tree, malformed UTF-8 in values or keys, and binary values
// must make both encoders throw EncodingError.
TEST(JsonEncoding, UnencodableValuesThrowInsteadOfWritingNull)
{
    const auto objectWithKey = [](std::string key) {
        Value object = Value::object();
        object[key] = 1;
        return object;
    };
    const Value cases[] = {
        Value(std::nan("")),
        Value(std::numeric_limits<double>::infinity()),
        Value::array({1, -std::numeric_limits<double>::infinity()}),
        json::number(std::numeric_limits<float>::quiet_NaN()),
        Value("\xC3\x28"),         // Lead byte without its continuation.
        Value("\xC0\xAF"),         // Overlong "/".
        Value("\xED\xA0\x80"),     // Surrogate.
        Value("\xE2\x82"),         // Truncated.
        Value("\xF4\x90\x80\x80"), // Beyond U+10FFFF.
        Value("\x80"),             // Lone continuation byte.
        objectWithKey("bad\xFF"),
        Value::binary({1, 2, 3}),
    };
    for (const Value& value : cases) {
        EXPECT_THROW(json::encodeCompact(value), json::EncodingError);
        EXPECT_THROW(json::encodePretty(value), json::EncodingError);
    }
}

// Covers blank input, trailing commas, unquoted keys, leading zeros and incomplete numbers. It
// also covers 1e400, trailing content, comments, bad escapes, unpaired surrogates, a raw tab and
// malformed UTF-8. The last case nests 513 deep, one beyond the 512 that decode accepts below.
TEST(JsonDecoding, MalformedTextIsDataCorrupted)
{
    const std::string cases[] = {
        "",
        "   ",
        "{",
        "[1,]",
        R"({"a":1,})",
        R"({"a" 1})",
        "{a:1}",
        "'a'",
        "01",
        "1.",
        ".5",
        "+1",
        "-",
        "1e",
        "1e+",
        "0x10",
        "tru",
        "nul",
        "NaN",
        "Infinity",
        "-Infinity",
        "1e400",
        "-1e400",
        "[1] x",
        "1 2",
        "// comment\n1",
        R"("\x")",
        R"("\u12")",
        R"("\ud800")",
        R"("\ud800\u0041")",
        R"("\udc00")",
        "\"unterminated",
        std::string("\"tab\there\""),
        "\"\xC3\x28\"",
        "\"\xED\xA0\x80\"",
        std::string(513, '[') + std::string(513, ']'),
    };
    for (const std::string& text : cases) {
        EXPECT_EQ(decodingErrorKindOf([&] { json::decode(text); }),
                  DecodingErrorKind::dataCorrupted)
            << text;
    }
}

// Million-byte tokens in numbers, strings and keys must still give messages of at most 120 bytes.
// The final check shows that a number is quoted by its first 32 digits followed by "...".
TEST(JsonDecoding, ErrorsQuoteOnlyTheStartOfAHugeToken)
{
    const std::string digits(1'000'000, '7');
    const std::string letters(1'000'000, 'a');
    const std::string cases[] = {
        digits,
        "-" + digits,
        "[0." + digits + "e999999999]",
        R"({"key":)" + digits + "}",
        "\"" + letters,
        "\"" + letters + R"(\q")",
        "\"" + letters + "\x01\"",
        "{\"" + letters + "\" 1}",
        "{\"" + letters + "\xC3\x28\": 1}",
        "{\"" + letters + "\":}",
    };
    const auto messageOf = [](const std::string& text) {
        try {
            json::decode(text);
        } catch (const DecodingError& error) {
            return std::string(error.what());
        }
        ADD_FAILURE() << "no error for " << text.substr(0, 40);
        return std::string();
    };
    for (const std::string& text : cases) {
        const std::string message = messageOf(text);
        EXPECT_LE(message.size(), 120u) << message.substr(0, 200);
    }
    EXPECT_NE(messageOf(digits).find("The number " + std::string(32, '7') + "... "),
              std::string::npos);
}

// Non-negative integers decode as unsigned and negative ones as signed; a fraction or exponent
// makes a float. 2^64 no longer fits and becomes a double. 1e-400 underflows to zero rather than
// failing as 1e400 does, and a negative underflow keeps its sign.
TEST(JsonDecoding, ValuesTakeTheirNaturalKinds)
{
    EXPECT_TRUE(json::decode("5").is_number_unsigned());
    EXPECT_TRUE(json::decode("-5").is_number_integer());
    EXPECT_FALSE(json::decode("-5").is_number_unsigned());
    EXPECT_TRUE(json::decode("1.5").is_number_float());
    EXPECT_TRUE(json::decode("1e2").is_number_float());
    EXPECT_EQ(json::decode("18446744073709551615").get<std::uint64_t>(),
              std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(json::decode("-9223372036854775808").get<std::int64_t>(),
              std::numeric_limits<std::int64_t>::min());
    EXPECT_DOUBLE_EQ(json::decode("18446744073709551616").get<double>(), 18446744073709551616.0);
    EXPECT_TRUE(std::signbit(json::decode("-0").get<double>()));
    EXPECT_EQ(json::decode("1e-400").get<double>(), 0.0);
    EXPECT_TRUE(std::signbit(json::decode("-0.0000001e-400").get<double>()));
    EXPECT_EQ(json::decode(R"("\u00e9\ud83c\udfb2\/")").get<std::string>(),
              "\xC3\xA9\xF0\x9F\x8E\xB2/");
    EXPECT_EQ(json::decode(" \t\r\n[ true , false , null ] \n"),
              Value::array({true, false, nullptr}));
    EXPECT_NO_THROW(json::decode(std::string(512, '[') + std::string(512, ']')));
}

// The repeated k3 replaces its value in place, so 100 members remain and k0 stays first. The small
// case shows that the later b keeps the first b's position.
TEST(JsonDecoding, ObjectsKeepTheirOrderAndTheLastDuplicateValue)
{
    std::string manyKeys = "{";
    for (int index = 0; index < 100; ++index) {
        manyKeys += "\"k" + std::to_string(index) + "\":" + std::to_string(index) + ",";
    }
    manyKeys += R"("k3":"again"})";

    const Value object = json::decode(manyKeys);
    ASSERT_EQ(object.size(), 100u);
    EXPECT_EQ(object.begin().key(), "k0");
    EXPECT_EQ(object["k3"], "again");
    EXPECT_EQ(object["k99"], 99);

    const Value small = json::decode(R"({"b":1,"a":2,"b":3})");
    EXPECT_EQ(json::encodeCompact(small), R"({"b":3,"a":2})");
}

TEST(JsonDecoding, NumbersReadTheSameUnderADecimalCommaLocale)
{
    // The name is copied because the pointer setlocale returns may be overwritten by the next
    // call.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const char* candidates[] = {"de_DE.UTF-8", "de_DE.utf8",  "de_DE",      "de_AT.UTF-8",
                                "fr_FR.UTF-8", "es_ES.UTF-8", "pt_BR.UTF-8"};
    const char* chosen = nullptr;
    for (const char* candidate : candidates) {
        if (std::setlocale(LC_ALL, candidate) &&
            std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
            chosen = candidate;
            break;
        }
    }
    if (!chosen) {
        std::setlocale(LC_ALL, previous.c_str());
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }

    const double decoded = json::as<double>(json::decode("[1.25e1]").at(0));
    const std::string encoded = json::encodeCompact(Value::array({0.5, 1234.5}));
    // Both results are captured and the locale restored before any expectation, so later tests run
    // under the previous locale whatever the outcome.
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(decoded, 12.5) << chosen;
    EXPECT_EQ(encoded, "[0.5,1234.5]") << chosen;
}

// A number converts only when it is integral and in range: 3.0 and 1e2 do, 1.5 and 1e300 do not.
// -1 fits only the signed type and 2147483648 only the unsigned one. Strings, booleans and null
// are never converted.
TEST(JsonReading, IntegersAreStrictAboutFractionsAndRange)
{
    const struct {
        const char* text;
        std::optional<std::int64_t> asInt32;
        std::optional<std::uint64_t> asUInt32;
    } cases[] = {
        {"3", 3, 3},
        {"3.0", 3, 3},
        {"1e2", 100, 100},
        {"-0", 0, 0},
        {"1.5", std::nullopt, std::nullopt},
        {"-1", -1, std::nullopt},
        {"2147483647", 2147483647, 2147483647},
        {"2147483648", std::nullopt, 2147483648},
        {"-2147483648", -2147483648LL, std::nullopt},
        {"-2147483649", std::nullopt, std::nullopt},
        {"4294967296", std::nullopt, std::nullopt},
        {"1e300", std::nullopt, std::nullopt},
        {"\"3\"", std::nullopt, std::nullopt},
        {"true", std::nullopt, std::nullopt},
        {"null", std::nullopt, std::nullopt},
    };
    for (const auto& testCase : cases) {
        const Value value = json::decode(testCase.text);
        if (testCase.asInt32) {
            EXPECT_EQ(json::as<std::int32_t>(value), *testCase.asInt32) << testCase.text;
        } else {
            EXPECT_EQ(decodingErrorKindOf([&] { json::as<std::int32_t>(value); }),
                      DecodingErrorKind::typeMismatch)
                << testCase.text;
        }
        if (testCase.asUInt32) {
            EXPECT_EQ(json::as<std::uint32_t>(value), *testCase.asUInt32) << testCase.text;
        } else {
            EXPECT_EQ(decodingErrorKindOf([&] { json::as<std::uint32_t>(value); }),
                      DecodingErrorKind::typeMismatch)
                << testCase.text;
        }
    }
}

// Integers keep all 64 bits through an encode-decode trip. 9223372036854775808 is one past
// int64_t's maximum, and -9.3e18 lies below its minimum, so every mismatch case is refused.
TEST(JsonReading, SixtyFourBitIntegersKeepEveryDigit)
{
    constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
    const Value object = json::decode(json::encodeCompact(Value::object({{"big", largest}})));
    EXPECT_EQ(json::require<std::uint64_t>(object, "big"), largest);
    EXPECT_EQ(json::as<std::int64_t>(json::decode("9223372036854775807")),
              std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(json::as<std::int64_t>(json::decode("-9223372036854775808")),
              std::numeric_limits<std::int64_t>::min());

    const char* mismatches[] = {"9223372036854775808", "18446744073709551616", "-9.3e18",
                                "9223372036854775808.0"};
    for (const char* text : mismatches) {
        EXPECT_EQ(decodingErrorKindOf([&] { json::as<std::int64_t>(json::decode(text)); }),
                  DecodingErrorKind::typeMismatch)
            << text;
    }
    EXPECT_EQ(
        decodingErrorKindOf([&] { json::as<std::uint64_t>(json::decode("18446744073709551616")); }),
        DecodingErrorKind::typeMismatch);
}

// double and float read any number in range: 7 becomes 7.0 and 1e-50 underflows to 0.0f, but 1e300
// exceeds float. bool and string come only from their own JSON kinds.
TEST(JsonReading, OtherScalarsComeOnlyFromTheirOwnKind)
{
    EXPECT_EQ(json::as<double>(json::decode("7")), 7.0);
    EXPECT_EQ(json::as<float>(json::decode("0.1")), 0.1f);
    EXPECT_EQ(json::as<float>(json::decode("1e-50")), 0.0f);
    EXPECT_TRUE(json::as<bool>(json::decode("true")));
    EXPECT_EQ(json::as<std::string>(json::decode("\"x\"")), "x");

    const std::function<void()> mismatches[] = {
        [] { json::as<bool>(json::decode("1")); },
        [] { json::as<std::string>(json::decode("1")); },
        [] { json::as<double>(json::decode("\"1\"")); },
        [] { json::as<double>(json::decode("null")); },
        [] { json::as<float>(json::decode("1e300")); },
        [] { json::as<bool>(json::decode("\"true\"")); },
    };
    for (const auto& mismatch : mismatches) {
        EXPECT_EQ(decodingErrorKindOf(mismatch), DecodingErrorKind::typeMismatch);
    }
}

// Each failure must carry the key as its codingPath and mention it in what(). A missing key is
// keyNotFound, null is valueNotFound and a wrong kind, including an array read as an object, is
// typeMismatch.
TEST(JsonReading, MembersReportTheKindAndTheKey)
{
    const Value object =
        json::decode(R"({"count":1,"nothing":null,"text":"x","list":[],"child":{}})");
    const struct {
        std::function<void()> read;
        DecodingErrorKind kind;
        const char* codingPath;
    } cases[] = {
        {[&] { json::require<int>(object, "missing"); }, DecodingErrorKind::keyNotFound, "missing"},
        {[&] { json::require<int>(object, "nothing"); }, DecodingErrorKind::valueNotFound,
         "nothing"},
        {[&] { json::require<int>(object, "text"); }, DecodingErrorKind::typeMismatch, "text"},
        {[&] { json::require<int>(Value::array(), "count"); }, DecodingErrorKind::typeMismatch,
         "count"},
        {[&] { json::optional<int>(object, "text"); }, DecodingErrorKind::typeMismatch, "text"},
        {[&] { json::requireObject(object, "list"); }, DecodingErrorKind::typeMismatch, "list"},
        {[&] { json::requireArray(object, "child"); }, DecodingErrorKind::typeMismatch, "child"},
        {[&] { json::requireArray(object, "absent"); }, DecodingErrorKind::keyNotFound, "absent"},
        {[&] { json::requireObject(object, "nothing"); }, DecodingErrorKind::valueNotFound,
         "nothing"},
    };
    for (const auto& testCase : cases) {
        try {
            testCase.read();
            ADD_FAILURE() << "no error for " << testCase.codingPath;
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), testCase.kind) << testCase.codingPath;
            EXPECT_EQ(error.codingPath(), testCase.codingPath);
            EXPECT_NE(std::string(error.what()).find(testCase.codingPath), std::string::npos);
        }
    }

    EXPECT_EQ(json::require<int>(object, "count"), 1);
    EXPECT_EQ(json::optional<int>(object, "count"), 1);
    // optional gives nullopt for both a missing key and null, while a wrong kind still throws, as
    // the text case above shows.
    EXPECT_EQ(json::optional<int>(object, "missing"), std::nullopt);
    EXPECT_EQ(json::optional<int>(object, "nothing"), std::nullopt);
    EXPECT_TRUE(json::requireArray(object, "list").is_array());
    EXPECT_TRUE(json::requireObject(object, "child").is_object());
}
