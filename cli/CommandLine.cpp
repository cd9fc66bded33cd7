/*
 * Parses a command's words against its spec: words starting with two dashes are options, checked
 * against the spec and stored by name, and every other word is a positional, whose count must
 * match exactly. parseInt and parseNumber turn text into numbers within a range, refusing partial
 * text.
 */
#include "cli/CommandLine.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace kerpow::cli
{

std::string CommandSpec::usage() const
{
    std::string text = "kerpow-cli " + name;
    for (const auto& positional : positionals)
        text += " " + positional;
    for (const auto& option : options)
        text += " [--" + option.name + " " + option.valueName + "]";
    return text;
}

std::optional<std::string> ParsedArguments::option (const std::string& name) const
{
    if (const auto found = options.find (name); found != options.end())
        return found->second;
    return std::nullopt;
}

std::optional<ParsedArguments> parseArguments (const CommandSpec& spec, const std::vector<std::string>& words,
                                               std::string& error)
{
    ParsedArguments parsed;

    for (size_t i = 0; i < words.size(); ++i)
    {
        const auto& word = words[i];
        // A bare "--" is two characters, so it becomes a positional, as does "-5".
        if (word.size() > 2 && word.compare (0, 2, "--") == 0)
        {
            auto name = word.substr (2);
            std::optional<std::string> inlineValue;
            // "--block=64" splits into name block and value 64; "--block=" keeps an empty value.
            if (const auto equals = name.find ('='); equals != std::string::npos)
            {
                inlineValue = name.substr (equals + 1);
                name = name.substr (0, equals);
            }

            bool known = false;
            for (const auto& option : spec.options)
                known = known || option.name == name;
            if (! known)
            {
                error = "unknown option --" + name;
                return std::nullopt;
            }
            if (parsed.options.count (name) != 0)
            {
                error = "option --" + name + " given twice";
                return std::nullopt;
            }
            // Without an equals sign the next word is the value even if it starts with dashes, so
            // "--block --x" stores "--x".
            if (inlineValue)
                parsed.options[name] = *inlineValue;
            else if (i + 1 < words.size())
                parsed.options[name] = words[++i];
            else
            {
                error = "option --" + name + " needs a value";
                return std::nullopt;
            }
        }
        else
        {
            parsed.positionals.push_back (word);
        }
    }

    // Counted only after every word is read, so an option error is reported before a count error.
    if (parsed.positionals.size() != spec.positionals.size())
    {
        error = "expected " + std::to_string (spec.positionals.size()) + " arguments, got "
              + std::to_string (parsed.positionals.size());
        return std::nullopt;
    }
    return parsed;
}

std::optional<int> parseInt (const std::string& text, int low, int high)
{
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol (text.c_str(), &end, 10);
    // A trailing character such as "12x" leaves end short of the terminator and is refused; errno
    // catches values beyond long.
    if (errno != 0 || *end != '\0' || value < low || value > high)
        return std::nullopt;
    return static_cast<int> (value);
}

std::optional<double> parseNumber (const std::string& text, double low, double high)
{
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod (text.c_str(), &end);
    // NaN fails both range comparisons and would pass them, so isfinite is what refuses it, along
    // with infinity.
    if (errno != 0 || *end != '\0' || ! std::isfinite (value) || value < low || value > high)
        return std::nullopt;
    return value;
}

} // namespace kerpow::cli
