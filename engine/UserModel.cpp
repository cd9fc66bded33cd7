/*
 * Loads a player's model file into its own ModelHost after the size check, and scales its output
 * when the file states a finite loudness.
 */
#include "engine/UserModel.h"

#include "engine/UserFileLimits.h"

#include <cmath>

namespace kerpow
{

UserModel::Result UserModel::read (const void* data, std::size_t size, const std::string& name)
{
    if (const auto fault = UserFileLimits::sizeFault (size); ! fault.empty())
        return { nullptr, name + ": " + fault, {} };

    auto host = std::make_unique<ModelHost>();
    if (! host->load (static_cast<const char*> (data), size))
        return { nullptr, name + ": " + host->getLoadError(), {} };

    Result result;
    // A model stating -12 dB gets a gain of 10^(-6/20), about 0.5; without a finite loudness,
    // setOutputGain is not called.
    if (const auto* model = host->getModel(); model->getHasLoudness() && std::isfinite (model->getLoudness()))
        host->setOutputGain ((float) std::pow (10.0, (builtInLoudnessDb - model->getLoudness()) / 20.0));
    else
        result.note = "no loudness in the file: played at its own level";
    result.host = std::move (host);
    return result;
}

} // namespace kerpow
