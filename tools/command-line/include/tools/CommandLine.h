#pragma once

// The command lines of the tools and benchmarks, read by CLI11 so that every program takes
// its options, answers --help with its usage, refuses unknown options and explains a bad value
// in one line the same way. CLI11 is a large header-only library; only this module's source
// includes it, so the programs compile it once.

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

// What a program does once its command line is read.
enum class Reading {
    // Everything given was understood: the program runs.
    run,
    // --help was given and the usage written: the program exits with success.
    helpShown,
    // An argument was refused and why was written in one line: the program exits with 2.
    refused,
};

// The exit status of a program that stops after reading its command line: 0 after its usage,
// 2 after a refusal (nothing for a program that runs).
int exitStatusOf(Reading reading);

// A program's options as read from its command line; they hold only when `reading` is run.
template <typename Options> struct ReadOptions {
    Reading reading = Reading::refused;
    Options options{};
};

class CommandLine {
public:
    // `program` names the program in every explanation; `summary` says what it does, at the top
    // of its usage.
    CommandLine(std::string program, std::string summary);
    ~CommandLine();
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    // Each option's `description` is its line of the usage.

    // An option taking any text; `valueName` stands for the value in the usage (FILE, FOLDER).
    void text(const std::string& name, std::string& value, const std::string& valueName,
              const std::string& description);
    // An option taking one of `allowed`, explained as "takes FIRST or SECOND, not VALUE".
    void choice(const std::string& name, std::string& value, std::vector<std::string> allowed,
                const std::string& description);
    // An option taking text that `explanationOf` finds no fault with (it returns the empty
    // string for good text, otherwise why the text is refused).
    void checkedText(const std::string& name, std::string& value, const std::string& valueName,
                     std::function<std::string(const std::string&)> explanationOf,
                     const std::string& description);
    // An option taking a decimal whole number from `lowest` to `highest`, explained as "takes
    // LOWEST to HIGHEST, not VALUE" otherwise (CLI11 itself would also read octal and
    // hexadecimal forms).
    template <std::integral Number>
    void wholeNumber(const std::string& name, Number& value, const std::string& description,
                     std::int64_t lowest = std::numeric_limits<Number>::min(),
                     std::int64_t highest = std::numeric_limits<Number>::max())
    {
        static_assert(std::numeric_limits<Number>::max() <=
                          std::uint64_t(std::numeric_limits<std::int64_t>::max()),
                      "whole numbers are read as 64-bit signed numbers");
        addWholeNumber(name, lowest, highest,
                       describedRange(description, lowest, highest,
                                      std::numeric_limits<Number>::min(),
                                      std::numeric_limits<Number>::max()),
                       [&value](std::int64_t read) { value = static_cast<Number>(read); });
    }
    // An option without a value.
    void flag(const std::string& name, bool& value, const std::string& description);
    // Makes an option mandatory: reading refuses a command line without it.
    void require(const std::string& name);
    // A mandatory operand (an argument without an option's name), in the order they are added;
    // `name` stands for it in the usage.
    void operand(const std::string& name, std::string& value, const std::string& description);
    // Every operand left, at least `fewest` of them.
    void operands(const std::string& name, std::vector<std::string>& values,
                  const std::string& description, std::size_t fewest = 1);

    // A command of a program that offers several (twpak pack, twpak list), with options and
    // operands of its own; a command line must give exactly one. This command line keeps it.
    CommandLine& command(const std::string& name, const std::string& summary);
    // Whether this command was the one given.
    bool isChosen() const;

    // Reads `arguments` (the program name left out). The usage goes to `output` for --help; a
    // refusal is one line "PROGRAM: WHY" on `errors`.
    Reading read(std::span<const std::string_view> arguments, std::ostream& output,
                 std::ostream& errors);
    // The same for main's own arguments.
    Reading read(int argc, const char* const* argv, std::ostream& output, std::ostream& errors);
    // The explanation when `arguments` are refused, nothing when they are read or ask for help.
    std::optional<std::string> refusalOf(std::span<const std::string_view> arguments);

    // The usage that --help writes.
    std::string usage() const;
    // Whether the option was given.
    bool isGiven(const std::string& name) const;

private:
    explicit CommandLine(CLI::App* command);

    // The description with the range of values it takes, where that is narrower than the
    // type's.
    static std::string describedRange(std::string description, std::int64_t lowest,
                                      std::int64_t highest, std::int64_t typeLowest,
                                      std::int64_t typeHighest);
    // Why the first argument names none of the commands, if it does not.
    std::optional<std::string> commandRefusalOf(std::span<const std::string_view> arguments) const;
    void addWholeNumber(const std::string& name, std::int64_t lowest, std::int64_t highest,
                        const std::string& description, std::function<void(std::int64_t)> store);

    std::unique_ptr<CLI::App> m_program;
    // The program's or, for a command, its owner's.
    CLI::App* m_app = nullptr;
    std::vector<std::unique_ptr<CommandLine>> m_commands;
    std::vector<std::string> m_required;
};

} // namespace commandline
