#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace neural
{

/**
 * Range-checked integers from a model file. The JSON library converts a number to an int with a
 * plain cast: 4294967299 silently becomes 3 and 4.4e85 is undefined behaviour. These read a value
 * only when it holds an integer exactly (an integer, or a float without a fraction such as 4.0)
 * inside the given range, and otherwise throw std::runtime_error naming the key and its value:
 * "'channels' must be an integer from 0 to 65536, not 4.4e+85". A missing required key raises
 * the JSON library's own "key not found" error, as any other missing key does.
 */

/** The integer value holds exactly, or nothing (never throws). */
std::optional<std::int64_t> exactInteger (const nlohmann::json& value) noexcept;

/** object[key] as an exact integer, fallback when the key is absent, nothing for any other value
    (or when object is not an object). For probing a shape without throwing. */
std::optional<std::int64_t> integerOr (const nlohmann::json& object, const char* key, std::int64_t fallback) noexcept;

/** object.at (key), within minimum..maximum. */
int readInteger (const nlohmann::json& object, const char* key, int minimum, int maximum);

/** object[key] within minimum..maximum, or fallback when the key is absent. */
int readOptionalInteger (const nlohmann::json& object, const char* key, int fallback, int minimum, int maximum);

/** object.at (key) as an array of integers, each within minimum..maximum ("'dilations[3]' must
    be ..."). */
std::vector<int> readIntegers (const nlohmann::json& object, const char* key, int minimum, int maximum);

} // namespace neural
