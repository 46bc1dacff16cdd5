#include "tools/CommandLine.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <system_error>

namespace commandline {

namespace {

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

CommandLine::CommandLine(std::string program)
    : m_app(std::make_unique<CLI::App>("", std::move(program)))
{
    // None of the programs offers a help flag.
    m_app->set_help_flag();
}

CommandLine::~CommandLine() = default;

void CommandLine::text(const std::string& name, std::string& value)
{
    m_app->add_option(name, value);
}

void CommandLine::choice(const std::string& name, std::string& value,
                         std::vector<std::string> allowed)
{
    checkedText(name, value, [allowed = std::move(allowed)](const std::string& text) {
        if (std::find(allowed.begin(), allowed.end(), text) != allowed.end()) {
            return std::string();
        }
        std::string reason = "takes ";
        for (std::size_t index = 0; index < allowed.size(); ++index) {
            reason += (index == 0 ? "" : index + 1 == allowed.size() ? " or " : ", ");
            reason += allowed[index];
        }
        return reason + ", not " + text;
    });
}

void CommandLine::checkedText(const std::string& name, std::string& value,
                              std::function<std::string(const std::string&)> explanationOf)
{
    m_app->add_option(name, value)
        ->check(CLI::Validator([explanationOf = std::move(explanationOf)](
                                   const std::string& text) { return explanationOf(text); },
                               ""));
}

void CommandLine::addWholeNumber(const std::string& name, std::int64_t lowest, std::int64_t highest,
                                 std::function<void(std::int64_t)> store)
{
    m_app
        ->add_option_function<std::string>(name,
                                           [store = std::move(store)](const std::string& text) {
                                               // The check below has let only a decimal whole
                                               // number in range through.
                                               store(*decimalWholeNumber(text));
                                           })
        ->check(CLI::Validator(
            [lowest, highest](std::string& text) -> std::string {
                const std::optional<std::int64_t> value = decimalWholeNumber(text);
                if (value && *value >= lowest && *value <= highest) {
                    return {};
                }
                return "takes " + std::to_string(lowest) + " to " + std::to_string(highest) +
                       ", not " + text;
            },
            ""));
}

void CommandLine::flag(const std::string& name, bool& value)
{
    m_app->add_flag(name, value);
}

std::optional<std::string> CommandLine::refusalOf(std::span<const std::string_view> arguments)
{
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        m_app->parse(reversed);
    } catch (const CLI::ParseError& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

bool CommandLine::parse(std::span<const std::string_view> arguments, std::ostream& errors)
{
    const std::optional<std::string> refusal = refusalOf(arguments);
    if (refusal) {
        errors << m_app->get_name() << ": " << *refusal << "\n";
    }
    return !refusal;
}

bool CommandLine::parse(int argc, const char* const* argv, std::ostream& errors)
{
    const std::vector<std::string_view> arguments(argv + std::min(argc, 1), argv + argc);
    return parse(arguments, errors);
}

bool CommandLine::isGiven(const std::string& name) const
{
    return m_app->count(name) > 0;
}

bool CommandLine::isGiven(const std::string& name, std::ostream& errors) const
{
    if (isGiven(name)) {
        return true;
    }
    errors << m_app->get_name() << ": " << name << " is missing\n";
    return false;
}

} // namespace commandline
