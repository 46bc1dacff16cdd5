#pragma once

// The command lines of the tools and benchmarks, read by CLI11 so that every program takes
// its options, refuses unknown ones and explains a bad value the same way.

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace commandline {

// A decimal whole number from `lowest` to `highest`, explained as "takes LOWEST to HIGHEST,
// not VALUE" otherwise. CLI11 itself would also read octal and hexadecimal forms.
inline CLI::Validator wholeNumberFrom(std::int64_t lowest, std::int64_t highest)
{
    return CLI::Validator(
        [lowest, highest](std::string& text) -> std::string {
            std::int64_t value = 0;
            const char* const end = text.data() + text.size();
            const auto [stop, error] = std::from_chars(text.data(), end, value);
            if (error == std::errc() && stop == end && value >= lowest && value <= highest) {
                // Leading zeros would otherwise read as octal.
                text = std::to_string(value);
                return {};
            }
            return "takes " + std::to_string(lowest) + " to " + std::to_string(highest) + ", not " +
                   text;
        },
        "");
}

// A value check that explains itself as "takes FIRST or SECOND, not VALUE".
inline CLI::Validator oneOf(std::vector<std::string> allowed)
{
    return CLI::Validator(
        [allowed](std::string& text) -> std::string {
            if (std::find(allowed.begin(), allowed.end(), text) != allowed.end()) {
                return {};
            }
            std::string reason = "takes ";
            for (std::size_t index = 0; index < allowed.size(); ++index) {
                reason += (index == 0 ? "" : index + 1 == allowed.size() ? " or " : ", ");
                reason += allowed[index];
            }
            return reason + ", not " + text;
        },
        "");
}

// Reads `arguments` (the program name left out); CLI11's explanation when it refuses them.
inline std::optional<std::string> refusalOf(CLI::App& app,
                                            std::span<const std::string_view> arguments)
{
    // None of the programs offers a help flag.
    app.set_help_flag();
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

// The same, writing "PROGRAM: WHY" to `errors` and returning false on a refusal.
inline bool parse(CLI::App& app, std::span<const std::string_view> arguments, std::ostream& errors)
{
    const std::optional<std::string> refusal = refusalOf(app, arguments);
    if (refusal) {
        errors << app.get_name() << ": " << *refusal << "\n";
    }
    return !refusal;
}

// Whether a mandatory option was given; CLI11's own check would come before the one for
// unknown arguments, which then went unexplained. Writes "PROGRAM: NAME is missing" when not.
inline bool isGiven(const CLI::App& app, const std::string& name, std::ostream& errors)
{
    if (app.count(name) > 0) {
        return true;
    }
    errors << app.get_name() << ": " << name << " is missing\n";
    return false;
}

// The same for main's own arguments.
inline bool parse(CLI::App& app, int argc, const char* const* argv, std::ostream& errors)
{
    const std::vector<std::string_view> arguments(argv + std::min(argc, 1), argv + argc);
    return parse(app, arguments, errors);
}

} // namespace commandline
