/*
 * Wraps a CLI11 App behind CommandLine. Each registration method adds an option to m_app that
 * writes into a variable owned by the caller, and validators phrase refusals as "takes …, not
 * VALUE". Commands are child CommandLines that wrap subcommands of the parent's App and are kept
 * in m_commands. read answers -h or --help itself before anything else. Otherwise refusalOf checks
 * the command name, lets CLI11 parse, and then checks m_required, and read turns any refusal into
 * one line. Bound variables are captured by reference, so they must outlive read.
 */
#include "tools/CommandLine.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <system_error>

namespace commandline {

namespace {

// Base-10 from_chars refuses a leading '+', "0x10", surrounding spaces, empty text, trailing
// characters such as "12a", and values beyond int64.
std::optional<std::int64_t> decimalWholeNumber(const std::string& text)
{
    std::int64_t value = 0;
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

} // namespace

// refused, and any value that is not an enumerator, falls out of the switch to 2.
int exitStatusOf(Reading reading)
{
    switch (reading) {
    case Reading::helpShown:
    case Reading::run:
        return 0;
    case Reading::refused:
        break;
    }
    return 2;
}

// CLI::App takes its description first and its name second.
CommandLine::CommandLine(std::string program, std::string summary)
    : m_program(std::make_unique<CLI::App>(std::move(summary), std::move(program)))
    , m_app(m_program.get())
{
    m_app->set_help_flag("-h,--help", "Shows this usage and exits");
}

// m_program stays empty here; the App belongs to the parent's App.
CommandLine::CommandLine(CLI::App* command)
    : m_app(command)
{
}

CommandLine::~CommandLine() = default;

void CommandLine::text(const std::string& name, std::string& value, const std::string& valueName,
                       const std::string& description)
{
    m_app->add_option(name, value, description)->type_name(valueName);
}

void CommandLine::choice(const std::string& name, std::string& value,
                         std::vector<std::string> allowed, const std::string& description)
{
    // For allowed {png, jpg, raw}, the value name is "png|jpg|raw" and a refusal reads "takes png,
    // jpg or raw, not gif".
    std::string valueName;
    for (const std::string& each : allowed) {
        valueName += (valueName.empty() ? "" : "|") + each;
    }
    const auto explanationOf = [allowed = std::move(allowed)](const std::string& text) {
        if (std::find(allowed.begin(), allowed.end(), text) != allowed.end()) {
            return std::string();
        }
        std::string reason = "takes ";
        for (std::size_t index = 0; index < allowed.size(); ++index) {
            reason += (index == 0 ? "" : index + 1 == allowed.size() ? " or " : ", ");
            reason += allowed[index];
        }
        return reason + ", not " + text;
    };
    checkedText(name, value, valueName, explanationOf, description);
}

void CommandLine::checkedText(const std::string& name, std::string& value,
                              const std::string& valueName,
                              std::function<std::string(const std::string&)> explanationOf,
                              const std::string& description)
{
    // A CLI11 validator accepts text when it returns an empty string; otherwise that string is the
    // refusal. The empty validator name adds nothing to the usage.
    m_app->add_option(name, value, description)
        ->type_name(valueName)
        ->check(CLI::Validator([explanationOf = std::move(explanationOf)](
                                   const std::string& text) { return explanationOf(text); },
                               ""));
}

void CommandLine::addWholeNumber(const std::string& name, std::int64_t lowest, std::int64_t highest,
                                 const std::string& description,
                                 std::function<void(std::int64_t)> store)
{
    m_app
        ->add_option_function<std::string>(
            name,
            [store = std::move(store)](const std::string& text) {
                // The check below has let only a decimal whole
                // number in range through.
                store(*decimalWholeNumber(text));
            },
            description)
        ->type_name("N")
        ->check(CLI::Validator(
            [lowest, highest](std::string& text) -> std::string {
                // With lowest 1 and highest 64, both "0" and "0x10" get "takes 1 to 64, not …",
                // since the hexadecimal form is not decimal.
                const std::optional<std::int64_t> value = decimalWholeNumber(text);
                if (value && *value >= lowest && *value <= highest) {
                    return {};
                }
                return "takes " + std::to_string(lowest) + " to " + std::to_string(highest) +
                       ", not " + text;
            },
            ""));
}

std::string CommandLine::describedRange(std::string description, std::int64_t lowest,
                                        std::int64_t highest, std::int64_t typeLowest,
                                        std::int64_t typeHighest)
{
    // Example: "Threads" with 1 to 64 on an int becomes "Threads (1 to 64)". With the int maximum
    // as highest it becomes "Threads (at least 1)", and with both type limits it is left as is.
    if (highest != typeHighest) {
        return description + " (" + std::to_string(lowest) + " to " + std::to_string(highest) + ")";
    }
    if (lowest != typeLowest) {
        return description + " (at least " + std::to_string(lowest) + ")";
    }
    return description;
}

void CommandLine::flag(const std::string& name, bool& value, const std::string& description)
{
    m_app->add_flag(name, value, description);
}

void CommandLine::require(const std::string& name)
{
    // Kept outside CLI11 and checked by refusalOf after parsing.
    m_required.push_back(name);
}

void CommandLine::operand(const std::string& name, std::string& value,
                          const std::string& description)
{
    // An empty type name shows no value placeholder after the operand in the usage.
    m_app->add_option(name, value, description)->required()->type_name("");
}

void CommandLine::operands(const std::string& name, std::vector<std::string>& values,
                           const std::string& description, std::size_t fewest)
{
    CLI::Option* const option = m_app->add_option(name, values, description)->type_name("");
    // With fewest 0 the operands are optional and no count is enforced.
    if (fewest > 0) {
        option->required()->expected(static_cast<int>(fewest),
                                     CLI::detail::expected_max_vector_size);
    }
}

CommandLine& CommandLine::command(const std::string& name, const std::string& summary)
{
    CLI::App* const command = m_app->add_subcommand(name, summary);
    // Only the program answers --help, with every command's usage.
    command->set_help_flag();
    // This makes CLI11 refuse a command line that gives no command.
    m_app->require_subcommand(1);
    // new is used because this constructor is private. The reference returned stays valid as
    // m_commands grows, since only the unique_ptrs move.
    m_commands.push_back(std::unique_ptr<CommandLine>(new CommandLine(command)));
    return *m_commands.back();
}

bool CommandLine::isChosen() const
{
    // Meaningful only after read, once CLI11 has parsed this command.
    return m_app->parsed();
}

std::optional<std::string> CommandLine::refusalOf(std::span<const std::string_view> arguments)
{
    if (!m_commands.empty()) {
        if (const std::optional<std::string> refusal = commandRefusalOf(arguments)) {
            return refusal;
        }
    }
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        m_app->parse(reversed);
    } catch (const CLI::CallForHelp&) {
        // Reached only when refusalOf is called directly, because read answers help before this.
        return std::nullopt;
    } catch (const CLI::ParseError& error) {
        return std::string(error.what());
    }
    // CLI11's own check of mandatory options would come before the one for unknown
    // arguments, which then went unexplained.
    for (const std::string& name : m_required) {
        if (!isGiven(name)) {
            return name + " is missing";
        }
    }
    return std::nullopt;
}

std::optional<std::string>
CommandLine::commandRefusalOf(std::span<const std::string_view> arguments) const
{
    std::string names;
    for (std::size_t index = 0; index < m_commands.size(); ++index) {
        // Joins the names as "a", "a or b", or "a, b or c".
        names += index == 0 ? "" : index + 1 == m_commands.size() ? " or " : ", ";
        names += m_commands[index]->m_app->get_name();
    }
    if (arguments.empty()) {
        return "a command is needed: " + names;
    }
    // Only the first argument is compared, so an option placed before the command name is refused
    // as an unknown command.
    const bool isCommand =
        std::any_of(m_commands.begin(), m_commands.end(), [&](const auto& command) {
            return command->m_app->get_name() == arguments.front();
        });
    if (!isCommand) {
        return "unknown command " + std::string(arguments.front()) + "; the commands are " + names;
    }
    return std::nullopt;
}

Reading CommandLine::read(std::span<const std::string_view> arguments, std::ostream& output,
                          std::ostream& errors)
{
    // Help anywhere wins before any check, even after a command name. Because commands have no
    // help flag of their own, "pack --help" writes the whole program's usage.
    const bool asksForHelp = std::any_of(arguments.begin(), arguments.end(), [](auto argument) {
        return argument == "-h" || argument == "--help";
    });
    if (asksForHelp) {
        output << usage();
        return Reading::helpShown;
    }
    if (const std::optional<std::string> refusal = refusalOf(arguments)) {
        // Example: "tool: unknown command foo; the commands are pack or list (see tool --help)".
        errors << m_app->get_name() << ": " << *refusal << " (see " << m_app->get_name()
               << " --help)\n";
        return Reading::refused;
    }
    return Reading::run;
}

Reading CommandLine::read(int argc, const char* const* argv, std::ostream& output,
                          std::ostream& errors)
{
    // std::min skips argv[0] when it exists; argc 0 gives an empty list.
    const std::vector<std::string_view> arguments(argv + std::min(argc, 1), argv + argc);
    return read(arguments, output, errors);
}

std::string CommandLine::usage() const
{
    // All lists every command's options as well.
    return m_app->help("",
                       m_commands.empty() ? CLI::AppFormatMode::Normal : CLI::AppFormatMode::All);
}

bool CommandLine::isGiven(const std::string& name) const
{
    return m_app->count(name) > 0;
}

} // namespace commandline
