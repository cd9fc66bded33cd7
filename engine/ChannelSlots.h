#pragma once

#include "engine/BackgroundLoader.h"
#include "engine/CabinetStage.h"
#include "engine/ModelHost.h"
#include "engine/StageSwap.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kerpow
{

/**
 * A channel's two slots, its amp model and its cabinet, each either the built-in one or a file of
 * the player's. Files are read, built and prepared on the loader thread; the audio thread gets
 * the finished stage through a StageSwap and crossfades to it. While a file loads, and when it is
 * refused, the previous model or cabinet plays on and the slot keeps its previous file.
 *
 * Threads: construction, prepare and the file calls on the message thread (prepare with audio
 * stopped); loads run on the BackgroundLoader given, which must be destroyed before the slots
 * (its jobs refer to them); reset and the process calls on the audio
 * thread, never allocating, locking or throwing; collect wherever freeing is allowed (the
 * loader's housekeeping).
 */
class ChannelSlots
{
public:
    enum class Slot
    {
        model,
        cabinet
    };

    /** A file in a slot, as the player gave it: for the saved state and the editor. */
    struct File
    {
        std::string name;
        std::shared_ptr<const std::vector<char>> bytes;
    };

    /** How a load ended, told on the loader thread. */
    struct Outcome
    {
        Slot slot = Slot::model;
        bool loaded = false;
        std::string name;    // the file's, or empty for a built-in
        std::string message; // the refusal, or a note about a loaded file; may be empty
    };
    using Done = std::function<void (const Outcome&)>;

    /** Builds the built-in model from its model-file text and the built-in cabinet from its WAV
        bytes (both must outlive the slots: embedded resources). Allocates. */
    ChannelSlots (const char* modelText, std::size_t modelSize, const char* cabinetWav, std::size_t cabinetSize);

    /** Prepares both slots (and any file waiting to be swapped in) for the device rate and block
        size; a swap is a crossfadeSeconds linear crossfade. Allocates; audio stopped. */
    void prepare (double sampleRate, int maxBlockSize, double crossfadeSeconds);

    /** Clears the audio state of both slots. Audio thread. */
    void reset() noexcept;

    /** Run the samples through the model, or the cabinet, in place. Audio thread. */
    void processModel (float* samples, int numSamples) noexcept { model.process (samples, numSamples); }
    void processCabinet (float* samples, int numSamples) noexcept { cabinet.process (samples, numSamples); }

    /** The cabinet playing (or fading in). */
    const CabinetStage& getCabinet() const noexcept { return *cabinet.getCurrent(); }

    /** The model host playing (or fading in). */
    const ModelHost& getModelHost() const noexcept { return *model.getCurrent(); }
    ModelHost& getModelHost() noexcept { return *model.getCurrent(); }

    /** Queues a file of the player's for a slot: a model file's JSON or a cabinet's WAV bytes.
        `done` hears how it ended, on the loader thread. Allocates. */
    void load (Slot slot, File file, BackgroundLoader& loader, Done done = {});

    /** Queues the file at a UTF-8 path for a slot: read on the loader thread too, so the message
        thread never waits for the disk. A file beyond UserFileLimits::maxFileBytes is refused
        before it is read. */
    void loadFromDisk (Slot slot, const std::string& path, BackgroundLoader& loader, Done done = {});

    /** Queues the built-in model or cabinet for a slot. */
    void useBuiltIn (Slot slot, BackgroundLoader& loader, Done done = {});

    /** Takes the built-in cabinet from other WAV bytes, which must outlive the slots; it plays
        from the next prepare. For tools and tests; message thread, audio stopped. */
    void setBuiltInCabinet (const char* wav, std::size_t size);

    /** The slot's file, or nothing while it holds the built-in one. Any thread but the audio
        thread. */
    std::optional<File> getFile (Slot slot) const;

    /** Frees stages the audio thread has finished with. */
    void collect();

    /** True while a swap waits or fades in either slot. */
    bool isSwapping() const noexcept { return model.isSwapping() || cabinet.isSwapping(); }

private:
    template <class Stage>
    static void install (StageSwap<Stage>& swap, std::unique_ptr<Stage> stage);

    /** Reads, builds, prepares and offers a file: the loader thread's part of load. */
    void loadNow (Slot slot, const File& file, const Done& done);
    void setFile (Slot slot, std::optional<File> file);

    const char* builtInModelText;
    std::size_t builtInModelSize;
    const char* builtInCabinetWav;
    std::size_t builtInCabinetSize;
    bool builtInCabinetChanged = false;

    StageSwap<ModelHost> model;
    StageSwap<CabinetStage> cabinet;

    mutable std::mutex filesLock;
    std::optional<File> modelFile, cabinetFile;
};

} // namespace kerpow
