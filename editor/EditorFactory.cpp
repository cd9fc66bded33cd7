#include "editor/KerpowAudioProcessorEditor.h"
#include "processor/KerpowAudioProcessor.h"

// The processor declares its editor's factory, but only the editor's layer, above it, knows the
// editor: the definition lives here so that the processor never includes the editor.
juce::AudioProcessorEditor* KerpowAudioProcessor::createEditor()
{
    return new KerpowAudioProcessorEditor (*this);
}
