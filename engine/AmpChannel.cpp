/*
 * Builds the part that every amp channel shares. It looks up the named model and cabinet resources
 * in the embedded binary data, hands them to the slots, and records why no model loaded; prepare
 * and reset pass straight through to the slots.
 */
#include "engine/AmpChannel.h"

#include "BinaryData.h"

#include <string>
#include <utility>

namespace kerpow
{

namespace
{
std::pair<const char*, size_t> embeddedResource (const char* name)
{
    if (name == nullptr)
        return { nullptr, 0 };
    int size = 0;
    const auto* data = BinaryData::getNamedResource (name, size);
    // A missing resource gives a null pointer with size 0.
    return { data, data != nullptr ? (size_t) size : 0 };
}
} // namespace

AmpChannel::AmpChannel (const char* modelResourceName, const char* cabinetResourceName, const DriveMapping& driveMapping)
    : slots (embeddedResource (modelResourceName).first, embeddedResource (modelResourceName).second,
             embeddedResource (cabinetResourceName).first, embeddedResource (cabinetResourceName).second),
      mapping (driveMapping)
{
    // A null name clears the load error, since no model was asked for; a name without a resource
    // records that name as the reason.
    if (modelResourceName == nullptr)
        slots.getModelHost().setLoadError ({});
    else if (embeddedResource (modelResourceName).first == nullptr)
        slots.getModelHost().setLoadError (std::string ("no embedded resource ") + modelResourceName);
}

AmpChannel::~AmpChannel() = default;

void AmpChannel::prepareModelAndCabinet (double newSampleRate, int maxBlockSize)
{
    slots.prepare (newSampleRate, maxBlockSize, crossfadeSeconds);
}

void AmpChannel::resetModelAndCabinet() noexcept
{
    slots.reset();
}

} // namespace kerpow
