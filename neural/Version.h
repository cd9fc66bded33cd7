#pragma once

#include <memory>
#include <string>

namespace neural
{

/** A model-file format version, major.minor.patch. */
struct Version
{
    int major = 0;
    int minor = 0;
    int patch = 0;
};

bool operator== (const Version& a, const Version& b) noexcept;
bool operator!= (const Version& a, const Version& b) noexcept;
/** Orders by major, then minor, then patch. */
bool operator<(const Version& a, const Version& b) noexcept;
bool operator> (const Version& a, const Version& b) noexcept;

/** How well a version is supported; a higher value is better. */
enum class VersionSupport : int
{
    Unsupported = 0,
    Partial = 1,
    Full = 2,
};

/** Judges a model file's version string. Implementations must be safe to call from any thread. */
class IVersionSupportChecker
{
public:
    virtual ~IVersionSupportChecker() = default;
    virtual VersionSupport checkVersion (const std::string& version) const = 0;
};

/**
 * The built-in checker: 0.5.0 to 0.7.0 inclusive are fully supported, later patch releases of
 * 0.7 partially, everything else (and any text not of the form digits.digits.digits) not at all.
 * Throws std::out_of_range when a component exceeds the int range.
 */
class CoreVersionSupportChecker : public IVersionSupportChecker
{
public:
    VersionSupport checkVersion (const std::string& version) const override;

    static constexpr const char* minimumSupportedVersion = "0.5.0";
    static constexpr const char* maximumSupportedVersion = "0.7.0";
};

/** Splits at the first two dots and converts each part as a base-10 int. Throws
    std::invalid_argument "Invalid version string: <v>" (a part that is not a number),
    std::out_of_range "Version string out of range: <v>" (beyond int) or std::invalid_argument
    "Negative version component: <v>". */
Version parseVersion (const std::string& version);

/** Asks every registered checker and keeps the best answer. Returns silently for a fully supported
    version; writes "Model config is a partially-supported version <v>. Continuing with partial
    support." to standard error for a partial one; throws std::runtime_error "Model config is an
    unsupported version <v>." otherwise. Loading thread (locks a mutex, may write to stderr). */
void verifyConfigVersion (const std::string& version);

} // namespace neural
