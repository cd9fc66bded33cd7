/*
 * Turns JSON numbers from a model file into integers only when they hold an exact integer value,
 * and builds range-checked readers on that. exactInteger is the one conversion everything goes
 * through. checked adds the range test and the error text naming the key. readInteger,
 * readOptionalInteger and readIntegers differ only in how they find the value. integerOr is the
 * probe that never throws.
 */
#include "neural/JsonIntegers.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace neural
{

namespace
{
// Floats hold every integer exactly up to 2^53; beyond that a float "integer" is only a rounding.
constexpr double largestExactFloat = 9007199254740992.0;

// The value as the message shows it, cut short: a hostile file may put megabytes there.
std::string shown (const nlohmann::json& value)
{
    // The replace handler swaps invalid UTF-8 in a string value for a replacement character, so
    // building an error message cannot itself throw.
    auto text = value.dump (-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // Longer text keeps 37 characters plus "...", so the shown value is at most 40 characters.
    if (text.size() > 40)
        text = text.substr (0, 37) + "...";
    return text;
}

int checked (const nlohmann::json& value, const std::string& name, int minimum, int maximum)
{
    const auto integer = exactInteger (value);
    // Because the bounds are ints, a value that passes always fits the cast below.
    if (! integer || *integer < minimum || *integer > maximum)
        throw std::runtime_error ("'" + name + "' must be an integer from " + std::to_string (minimum) + " to "
                                  + std::to_string (maximum) + ", not " + shown (value));
    return static_cast<int> (*integer);
}
} // namespace

std::optional<std::int64_t> exactInteger (const nlohmann::json& value) noexcept
{
    // is_number_integer is also true for unsigned values, so those are excluded here and
    // range-checked separately.
    if (value.is_number_integer() && ! value.is_number_unsigned())
        return value.get<std::int64_t>();
    if (value.is_number_unsigned())
    {
        const auto unsignedValue = value.get<std::uint64_t>();
        // 2^63 and above would wrap negative in int64, so they yield nothing.
        if (unsignedValue > static_cast<std::uint64_t> (INT64_MAX))
            return std::nullopt;
        return static_cast<std::int64_t> (unsignedValue);
    }
    if (value.is_number_float())
    {
        const double number = value.get<double>();
        // The negated comparison also rejects NaN and infinities. 4.0 passes, 4.5 fails the trunc
        // test, and 1e20 fails the magnitude test.
        if (! (std::abs (number) <= largestExactFloat) || std::trunc (number) != number)
            return std::nullopt;
        return static_cast<std::int64_t> (number);
    }
    return std::nullopt;
}

std::optional<std::int64_t> integerOr (const nlohmann::json& object, const char* key, std::int64_t fallback) noexcept
{
    if (! object.is_object())
        return std::nullopt;
    const auto found = object.find (key);
    if (found == object.end())
        return fallback;
    return exactInteger (*found);
}

int readInteger (const nlohmann::json& object, const char* key, int minimum, int maximum)
{
    return checked (object.at (key), key, minimum, maximum);
}

int readOptionalInteger (const nlohmann::json& object, const char* key, int fallback, int minimum, int maximum)
{
    // Calling value on a non-object lets the library throw its own type error.
    if (! object.is_object())
        return object.value (key, fallback); // the JSON library's own type error
    if (! object.contains (key))
        return fallback;
    return checked (object[key], key, minimum, maximum);
}

std::vector<int> readIntegers (const nlohmann::json& object, const char* key, int minimum, int maximum)
{
    const auto& list = object.at (key);
    if (! list.is_array())
        throw std::runtime_error (std::string ("'") + key + "' must be an array of integers, not " + shown (list));
    std::vector<int> values;
    values.reserve (list.size());
    for (size_t i = 0; i < list.size(); ++i)
        values.push_back (checked (list[i], std::string (key) + "[" + std::to_string (i) + "]", minimum, maximum));
    return values;
}

} // namespace neural
