#pragma once

#include "engine/ModelHost.h"

#include <cstddef>
#include <memory>
#include <string>

namespace kerpow
{

/**
 * An amp model from a file of the player's, loaded into a model host of its own: any file the
 * model loader accepts, run at the rate the file states (48 kHz when it states none), and brought
 * to the built-in models' level when the file says how loud it is.
 *
 * Loading allocates and runs on a loading thread or the message thread, never the audio thread.
 */
struct UserModel
{
    /** Output loudness in dB that the built-in models play at, in the terms of the model files'
        "loudness" metadata: a model stating its loudness is scaled to this. */
    static constexpr double builtInLoudnessDb = -18.0;

    struct Result
    {
        std::unique_ptr<ModelHost> host; // loaded, not prepared; null when refused
        std::string error;               // one line, set when host is null
        /** One line for the player about a loaded model ("no loudness in the file: played at its
            own level"); empty when there is nothing to say. */
        std::string note;
    };

    /** Parses and builds the model in `size` bytes of model-file JSON. Refuses, with a reason
        starting with the name, files beyond UserFileLimits::maxFileBytes and everything the model
        loader or the host refuses (the loader's own message follows the name). */
    static Result read (const void* data, std::size_t size, const std::string& name);
};

} // namespace kerpow
