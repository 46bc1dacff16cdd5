#pragma once

// The command lines of the tools and benchmarks, read by CLI11 so that every program takes
// its options, refuses unknown ones and explains a bad value the same way. CLI11 is a large
// header-only library; only this module's source includes it, so the programs compile it once.

#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
}

namespace commandline {

class CommandLine {
public:
    // `program` names the program in every explanation.
    explicit CommandLine(std::string program);
    ~CommandLine();
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    // An option taking any text.
    void text(const std::string& name, std::string& value);
    // An option taking one of `allowed`, explained as "takes FIRST or SECOND, not VALUE".
    void choice(const std::string& name, std::string& value, std::vector<std::string> allowed);
    // An option taking text that `explanationOf` finds no fault with (it returns the empty
    // string for good text, otherwise why the text is refused).
    void checkedText(const std::string& name, std::string& value,
                     std::function<std::string(const std::string&)> explanationOf);
    // An option taking a decimal whole number from `lowest` to `highest`, explained as "takes
    // LOWEST to HIGHEST, not VALUE" otherwise (CLI11 itself would also read octal and
    // hexadecimal forms).
    template <std::integral Number>
    void wholeNumber(const std::string& name, Number& value,
                     std::int64_t lowest = std::numeric_limits<Number>::min(),
                     std::int64_t highest = std::numeric_limits<Number>::max())
    {
        static_assert(std::numeric_limits<Number>::max() <=
                          std::uint64_t(std::numeric_limits<std::int64_t>::max()),
                      "whole numbers are read as 64-bit signed numbers");
        addWholeNumber(name, lowest, highest,
                       [&value](std::int64_t read) { value = static_cast<Number>(read); });
    }
    // An option without a value.
    void flag(const std::string& name, bool& value);

    // Reads `arguments` (the program name left out); the explanation when they are refused.
    std::optional<std::string> refusalOf(std::span<const std::string_view> arguments);
    // The same, writing "PROGRAM: WHY" to `errors` and returning false on a refusal.
    bool parse(std::span<const std::string_view> arguments, std::ostream& errors);
    // The same for main's own arguments.
    bool parse(int argc, const char* const* argv, std::ostream& errors);

    // Whether the option was given.
    bool isGiven(const std::string& name) const;
    // Whether a mandatory option was given; CLI11's own check would come before the one for
    // unknown arguments, which then went unexplained. Writes "PROGRAM: NAME is missing" when not.
    bool isGiven(const std::string& name, std::ostream& errors) const;

private:
    void addWholeNumber(const std::string& name, std::int64_t lowest, std::int64_t highest,
                        std::function<void(std::int64_t)> store);

    std::unique_ptr<CLI::App> m_app;
};

} // namespace commandline
