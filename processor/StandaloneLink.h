#pragma once

namespace kerpow
{

/**
 * What only the standalone application knows about its audio, for the editor to show and act
 * on. The application sets the processor's link on the message thread while it owns the
 * processor; inside a plug-in host there is none. Every call is on the message thread.
 */
class StandaloneLink
{
public:
    virtual ~StandaloneLink() = default;

    /** True while an audio device is open and running. */
    virtual bool hasAudioDevice() = 0;

    /** True while the feedback guard silences the input. */
    virtual bool isInputMuted() = 0;

    virtual void unmuteInput() = 0;

    /** Opens the audio settings (device, input channels, feedback guard) asynchronously. */
    virtual void openAudioSettings() = 0;
};

} // namespace kerpow
