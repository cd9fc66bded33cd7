/*
 * Parses and orders major.minor.patch versions and decides whether a model file's version is
 * accepted. verifyConfigVersion asks every checker in a process-wide, mutex-guarded list, which
 * starts with the core checker, and keeps the highest VersionSupport. The core checker validates
 * the text's length and shape before calling parseVersion, so only digit strings reach the
 * conversion there.
 */
#include "neural/Version.h"

#include "neural/ModelLimits.h"

#include <iostream>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace neural
{

bool operator== (const Version& a, const Version& b) noexcept
{
    // std::tie compares lexicographically: major first, then minor, then patch.
    return std::tie (a.major, a.minor, a.patch) == std::tie (b.major, b.minor, b.patch);
}

bool operator!= (const Version& a, const Version& b) noexcept
{
    return ! (a == b);
}

bool operator<(const Version& a, const Version& b) noexcept
{
    return std::tie (a.major, a.minor, a.patch) < std::tie (b.major, b.minor, b.patch);
}

bool operator> (const Version& a, const Version& b) noexcept
{
    return b < a;
}

namespace
{
int parseComponent (const std::string& part, const std::string& version)
{
    int value = 0;
    try
    {
        // stoi skips leading whitespace, accepts a sign and stops at the first non-digit, so
        // direct callers can pass text the core checker's pattern would refuse.
        value = std::stoi (part, nullptr, 10);
    }
    catch (const std::out_of_range&)
    {
        // Rethrown with the whole version string, so the message shows which version failed rather
        // than only the part.
        throw std::out_of_range ("Version string out of range: " + version);
    }
    catch (const std::invalid_argument&)
    {
        throw std::invalid_argument ("Invalid version string: " + version);
    }
    // Reachable only through direct calls such as parseVersion("-1.0.0"); the core checker's
    // pattern admits no sign.
    if (value < 0)
        throw std::invalid_argument ("Negative version component: " + version);
    return value;
}

struct CheckerList
{
    std::mutex mutex;
    std::vector<std::shared_ptr<IVersionSupportChecker>> checkers { std::make_shared<CoreVersionSupportChecker>() };
};

CheckerList& checkerList()
{
    // Function-local static: constructed once, thread-safely, on first use.
    static CheckerList list;
    return list;
}
} // namespace

Version parseVersion (const std::string& version)
{
    const auto firstDot = version.find ('.');
    const auto secondDot = firstDot == std::string::npos ? std::string::npos : version.find ('.', firstDot + 1);
    // Fewer than two dots, as in "1.2", is rejected before any part is converted.
    if (secondDot == std::string::npos)
        throw std::invalid_argument ("Invalid version string: " + version);

    Version result;
    result.major = parseComponent (version.substr (0, firstDot), version);
    result.minor = parseComponent (version.substr (firstDot + 1, secondDot - firstDot - 1), version);
    result.patch = parseComponent (version.substr (secondDot + 1), version);
    return result;
}

VersionSupport CoreVersionSupportChecker::checkVersion (const std::string& version) const
{
    // The regular expression engine recurses per character: 60,000 digits overflow the stack.
    static const std::regex form (R"(^\d+\.\d+\.\d+$)", std::regex::ECMAScript);
    // The length cap runs first, so the pattern never sees long input.
    if (version.size() > limits::maxVersionLength || ! std::regex_match (version, form))
        return VersionSupport::Unsupported;

    const Version v = parseVersion (version);
    const Version minimum = parseVersion (minimumSupportedVersion);
    const Version maximum = parseVersion (maximumSupportedVersion);

    // With a maximum of 0.7.0: 0.7.3 passes here and becomes Partial, 0.8.0 fails on minor, 1.0.0
    // fails on major, and 0.4.9 falls below the minimum.
    if (v < minimum || v.major > maximum.major || v.minor > maximum.minor)
        return VersionSupport::Unsupported;
    if (v > maximum)
        return VersionSupport::Partial;
    return VersionSupport::Full;
}

void verifyConfigVersion (const std::string& version)
{
    // Starting at Unsupported and taking the maximum lets the most generous checker win, so Full
    // beats Partial.
    auto support = VersionSupport::Unsupported;
    {
        auto& list = checkerList();
        // The lock is held while checkers run, so a checker must not call verifyConfigVersion
        // itself; std::mutex is not recursive.
        const std::lock_guard<std::mutex> lock (list.mutex);
        for (const auto& checker : list.checkers)
            support = std::max (support, checker->checkVersion (version));
    }

    if (support == VersionSupport::Unsupported)
    {
        // A 100-character version is shown as its first 32 characters followed by "... (100
        // characters)".
        const auto shown = version.size() > limits::maxVersionLength
                             ? version.substr (0, limits::maxVersionLength) + "... (" + std::to_string (version.size())
                                   + " characters)"
                             : version;
        throw std::runtime_error ("Model config is an unsupported version " + shown + ".");
    }

    if (support == VersionSupport::Partial)
        std::cerr << "Model config is a partially-supported version " << version << ". Continuing with partial support."
                  << std::endl;
}

} // namespace neural
