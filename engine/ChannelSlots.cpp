/*
 * Holds a channel's model and cabinet, each in a StageSwap, and replaces them from the background
 * loader. Each load is posted as a job, and the new stage is built and prepared on the loader
 * thread. install then offers it until the swap accepts it for the current preparation. The file
 * behind each slot is recorded under filesLock and set only after a successful install, so a
 * refused file leaves both the slot and its record unchanged.
 */
#include "engine/ChannelSlots.h"

#include "engine/UserFileLimits.h"
#include "engine/UserImpulse.h"
#include "engine/UserModel.h"

#include <filesystem>
#include <fstream>
#include <utility>

namespace kerpow
{
namespace
{
std::unique_ptr<ModelHost> builtInModel (const char* text, std::size_t size)
{
    auto host = std::make_unique<ModelHost>();
    host->load (text, size);
    return host;
}
} // namespace

ChannelSlots::ChannelSlots (const char* modelText, std::size_t modelSize, const char* cabinetWav, std::size_t cabinetSize)
    : builtInModelText (modelText),
      builtInModelSize (modelSize),
      builtInCabinetWav (cabinetWav),
      builtInCabinetSize (cabinetSize),
      model (builtInModel (modelText, modelSize)),
      cabinet (std::make_unique<CabinetStage> (cabinetWav, cabinetSize))
{}

void ChannelSlots::prepare (double sampleRate, int maxBlockSize, double crossfadeSeconds)
{
    // Offered now, the new built-in cabinet is taken and prepared by the prepare below.
    if (std::exchange (builtInCabinetChanged, false) && ! getFile (Slot::cabinet))
        cabinet.offer (std::make_unique<CabinetStage> (builtInCabinetWav, builtInCabinetSize), cabinet.getPreparation());
    model.prepare (sampleRate, maxBlockSize, crossfadeSeconds);
    cabinet.prepare (sampleRate, maxBlockSize, crossfadeSeconds);
}

void ChannelSlots::reset() noexcept
{
    model.reset();
    cabinet.reset();
}

template <class Stage>
void ChannelSlots::install (StageSwap<Stage>& swap, std::unique_ptr<Stage> stage)
{
    // A prepare between building and offering refuses the stage: prepare it for the new one.
    while (stage != nullptr)
    {
        const auto preparation = swap.getPreparation();
        // Generation 0 means the swap has never been prepared, so the stage is offered just as it
        // was built.
        if (preparation.generation != 0)
            stage->prepare (preparation.sampleRate, preparation.maxBlockSize);
        stage = swap.offer (std::move (stage), preparation);
    }
}

void ChannelSlots::load (Slot slot, File file, BackgroundLoader& loader, Done done)
{
    // The file is moved into the job, so the reading, the install and the done callback all run on
    // the loader thread.
    loader.post ([this, slot, file = std::move (file), done = std::move (done)] { loadNow (slot, file, done); });
}

void ChannelSlots::loadFromDisk (Slot slot, const std::string& path, BackgroundLoader& loader, Done done)
{
    loader.post ([this, slot, path, done = std::move (done)] {
        const auto filePath = std::filesystem::u8path (path);
        const auto name = filePath.filename().u8string();
        std::string error;
        std::error_code code;
        const auto size = std::filesystem::file_size (filePath, code);
        std::ifstream stream (filePath, std::ios::binary);
        // A file that cannot be sized or opened is reported as "cannot open"; one that opens but
        // draws a size fault from UserFileLimits is refused before any byte is read.
        if (code || ! stream)
            error = name + ": cannot open the file";
        else if (const auto fault = UserFileLimits::sizeFault ((std::size_t) size); ! fault.empty())
            error = name + ": " + fault;

        if (error.empty())
        {
            // The bytes go into a shared vector, so the File recorded by setFile shares them
            // rather than holding a copy.
            auto bytes = std::make_shared<std::vector<char>> ((std::size_t) size);
            if (! stream.read (bytes->data(), (std::streamsize) size))
                error = name + ": cannot read the file";
            else
                return loadNow (slot, { name, std::move (bytes) }, done);
        }
        // Every failure path reports through done with loaded false and the message; success
        // reports through loadNow instead.
        if (done)
            done ({ slot, false, name, error });
    });
}

void ChannelSlots::loadNow (Slot slot, const File& file, const Done& done)
{
    Outcome outcome { slot, false, file.name, {} };
    // A File without bytes is passed to the readers as null data of size 0.
    const auto* data = file.bytes != nullptr ? file.bytes->data() : nullptr;
    const auto size = file.bytes != nullptr ? file.bytes->size() : 0;

    // Building or preparing a stage may still fail (memory, the FFT library's planner): the file
    // is refused and the old stage plays on, rather than the loader thread ending the program.
    try
    {
        if (slot == Slot::model)
        {
            auto result = UserModel::read (data, size, file.name);
            outcome.loaded = result.host != nullptr;
            // A loaded model reports the reader's note, and a refused one reports its error.
            outcome.message = outcome.loaded ? result.note : result.error;
            if (outcome.loaded)
                install (model, std::move (result.host));
        }
        else
        {
            // outcome.message is handed to the impulse reader, and on success it is overwritten
            // with the impulse's note.
            auto impulse = UserImpulse::read (data, size, file.name, outcome.message);
            outcome.loaded = impulse.has_value();
            if (outcome.loaded)
            {
                outcome.message = impulse->note;
                install (cabinet, std::make_unique<CabinetStage> (std::move (*impulse)));
            }
        }
    }
    catch (const std::exception& e)
    {
        outcome.loaded = false;
        outcome.message = file.name + ": " + e.what();
    }

    // A refused file leaves the slot as it was.
    if (outcome.loaded)
        setFile (slot, file);
    if (done)
        done (outcome);
}

void ChannelSlots::useBuiltIn (Slot slot, BackgroundLoader& loader, Done done)
{
    loader.post ([this, slot, done = std::move (done)] {
        try
        {
            if (slot == Slot::model)
                install (model, builtInModel (builtInModelText, builtInModelSize));
            else
                install (cabinet, std::make_unique<CabinetStage> (builtInCabinetWav, builtInCabinetSize));
        }
        catch (const std::exception& e)
        {
            if (done)
                done ({ slot, false, {}, std::string ("the built-in one could not be set up: ") + e.what() });
            return;
        }
        // The record is cleared only once the built-in stage is installed; a failure above returns
        // early and leaves the slot still naming the player's file.
        setFile (slot, std::nullopt);
        if (done)
            done ({ slot, true, {}, {} });
    });
}

void ChannelSlots::setBuiltInCabinet (const char* wav, std::size_t size)
{
    builtInCabinetWav = wav;
    builtInCabinetSize = size;
    // The change is only recorded here; the swap is offered the new cabinet at the next prepare.
    builtInCabinetChanged = true;
}

std::optional<ChannelSlots::File> ChannelSlots::getFile (Slot slot) const
{
    std::lock_guard<std::mutex> guard (filesLock);
    // Returns a copy taken under the lock, because the loader thread may replace the record at any
    // time.
    return slot == Slot::model ? modelFile : cabinetFile;
}

void ChannelSlots::setFile (Slot slot, std::optional<File> file)
{
    std::lock_guard<std::mutex> guard (filesLock);
    (slot == Slot::model ? modelFile : cabinetFile) = std::move (file);
}

void ChannelSlots::collect()
{
    model.collect();
    cabinet.collect();
}

} // namespace kerpow
