#include "processor/PluginProcessor.h"

// The signal chain, run once per host block on the audio thread.

void CorvellAudioProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
    if (! isPrepared)
        return;
}
